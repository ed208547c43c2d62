// The seams below the OS/2 calls: one small interface per kind of backend.
// The host installs the Linux backends at start; tests install doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os2/os2.h"

namespace os2 {

// One cell of the logical video buffer: a code-page-437 character and a PC
// attribute byte.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  // The screen size the logical buffer is made with.
  virtual void Size(int& columns, int& rows) = 0;
  // Cells [col, col + count) of row have changed in the logical buffer.
  virtual void CellsChanged(int row, int column, int count, const Cell* cells) = 0;
  virtual void CursorChanged(int row, int column, const VIOCURSORINFO& shape) = 0;
  virtual void Bell() = 0;
  // The program is about to wait: show what has been drawn.
  virtual void Flush() {}
  // Text the host shows over cells [column, column + width) of row in place
  // of the code-page-437 cells there, for as long as the buffer holds there
  // what it holds now: UTF-8, in attr, cut by cells at width, the cells left
  // over blank in blank. Empty text takes it away. A backend that cannot
  // show such text ignores it, and the cells show.
  virtual void TextOver(int /*row*/, int /*column*/, int /*width*/, const std::string& /*utf8*/, std::uint8_t /*attr*/,
                        std::uint8_t /*blank*/) {}
};

class KeyboardBackend {
 public:
  virtual ~KeyboardBackend() = default;
  // A complete keystroke without taking it; false when none is ready.
  virtual bool Peek(KBDKEYINFO& key) = 0;
  // Takes the next keystroke; with wait it blocks until there is one.
  virtual bool Read(KBDKEYINFO& key, bool wait) = 0;
  // The shift state word (KBDSTF_* bits).
  virtual USHORT ShiftState() = 0;
};

class ClockBackend {
 public:
  virtual ~ClockBackend() = default;
  // Milliseconds since an arbitrary start.
  virtual std::uint64_t NowMs() = 0;
  virtual void Sleep(ULONG ms) = 0;
};

// One open CD-ROM device: what a device driver sees of the IOCtl requests
// on a handle.
class CdromDevice {
 public:
  virtual ~CdromDevice() = default;
  virtual APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
                       ULONG dataLength) = 0;
};

// A CD-ROM drive behind a drive letter.
class CdromDriver {
 public:
  virtual ~CdromDriver() = default;
  // Opens the drive as a device; rc 0 and a device, or an OS/2 error code.
  virtual APIRET Open(std::unique_ptr<CdromDevice>& device) = 0;
};

// Drive letters to drives.
class DriveTable {
 public:
  virtual ~DriveTable() = default;
  // The drive behind the letter (any case), or nullptr.
  virtual CdromDriver* Find(char letter) = 0;
};

// Called by every DosSleep before what was drawn is shown: the host draws
// there the cells it keeps beside the program's own. It runs on the
// program's thread, up to hundreds of times a second, so it returns at once
// when nothing has changed.
using IdleHook = void (*)();

// Installing a backend replaces the previous one; nullptr removes it. The
// caller keeps ownership. InstallVideo also makes a new, blank logical
// buffer of the backend's size.
void InstallVideo(VideoBackend* video);
void InstallKeyboard(KeyboardBackend* keyboard);
void InstallClock(ClockBackend* clock);
// Also closes every handle still open.
void InstallDrives(DriveTable* drives);
// nullptr removes the hook; it may be removed from another thread.
void InstallIdle(IdleHook hook);

ClockBackend* Clock();
// The installed clock's time (the tests' virtual clock is one), 0 without one.
std::uint64_t ClockMs();
VideoBackend* Video();

// How many calls of the program have reached outside it: a drive opened,
// closed or asked, the screen or the cursor changed, a keystroke taken or
// found waiting, the shift state read, a beep. Sleeps with none of these
// between them are, as far as anyone outside can tell, one wait: a clock
// may sleep them in one go.
std::uint64_t OutsideCalls();
void NoteOutsideCall();

// The installed video backend's size has changed: the logical buffer takes
// the new size, the old cells kept where they still fit and the rest blank,
// and it counts as a clear (VideoClears). Nothing when the size is the
// buffer's already. The program hears of it as a key (SCAN_SCREEN_RESIZED).
void ResizeVideo();

// The logical video buffer, row by row (for a backend's full repaint).
const Cell* VideoBuffer(int& columns, int& rows);
// How many times cells may have been blanked or moved other than by writing
// them: each VioScrollUp and each new buffer (InstallVideo) counts one. Who
// keeps what it drew compares it to know whether that can still be there.
std::uint32_t VideoClears();

// Number of DosOpen handles not yet closed.
int OpenHandleCount();

}  // namespace os2
