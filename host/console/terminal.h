// Vio and Kbd on a real terminal through ncursesw: the logical screen is
// shown cell by cell in the terminal's colours and glyphs, and the bytes the
// terminal sends become PC key events. An end request (program_end.h) is
// heard as Alt-X wherever the program looks for a key.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/console/colour_map.h"
#include "host/console/key_decoder.h"
#include "host/console/player_wake.h"
#include "host/console/text_overlay.h"
#include "os2/backends.h"

namespace host {

class Terminal : public os2::VideoBackend, public os2::KeyboardBackend {
 public:
  // Takes over the terminal on standard input and output.
  bool Start(std::string& error);
  // Gives the terminal back: cursor shown, modes restored, the screen left
  // as drawn. Safe to call more than once.
  void Stop();

  void Size(int& width, int& height) override;
  void CellsChanged(int row, int column, int count, const os2::Cell* cells) override;
  void CursorChanged(int row, int column, const VIOCURSORINFO& shape) override;
  void Bell() override;
  void Flush() override;
  // In a UTF-8 locale the text shows over the cells (terminal_text.cpp).
  void TextOver(int row, int column, int width, const std::string& utf8, std::uint8_t attr,
                std::uint8_t blank) override;

  // Waits ms, or less when a new keystroke comes in (or the program is
  // asked to end) meanwhile, or when the waker's EndNap or HurryNap is
  // called.
  enum class NapEnd { Over, Key, Ended, Hurried };
  NapEnd Nap(ULONG ms);

  bool Peek(KBDKEYINFO& key) override;
  bool Read(KBDKEYINFO& key, bool wait) override;
  USHORT ShiftState() override;

  // Where other threads leave keys to be typed and ends of naps
  // (player_wake.h); a call there wakes the terminal's wait.
  PlayerWake& Waker() { return wake_; }

 private:
  // Moves the next queued group that is still wanted into the keys; true
  // when one came.
  bool TakeQueuedKeys();
  void DrawCell(int row, int column, const os2::Cell& cell);
  // The overlays over what was drawn, those the buffer has changed under
  // dropped and their cells drawn anew (terminal_text.cpp).
  void DrawOverlays();
  void Continued();
  void Repaint();
  // Reads what the terminal has sent, waiting at most timeoutMs (-1: until
  // something happens). Handles resizes and ending signals on the way.
  void Pump(int timeoutMs);
  void Deliver(const PcKey& key);
  void Resized();

  bool started_ = false;
  bool utf8_ = true;
  ColourMode colours_ = ColourMode::Mono;
  // The pair that stands in for curses' pair 0 and the other way round (0:
  // none): the screen's own colour is pair 0, so that its cells need no
  // colour code and a refresh that ends in it none to set back.
  int swappedPair_ = 0;
  // The curses pair and boldness an attribute is drawn in, the swap counted.
  CellStyle Style(std::uint8_t attr) const;
  bool onLinuxConsole_ = false;
  bool lastKeyAlt_ = false;
  // The end request's Alt-X has been read since the program last slept.
  bool endKeyTaken_ = false;
  std::uint64_t endKeyTakenMs_ = 0;
  static constexpr std::uint64_t kEndKeyAgainMs = 20;
  void EndKeyAgainInTime();
  bool cursorVisible_ = true;
  bool cursorUnderline_ = true;
  bool cursorDirty_ = false;
  bool dirty_ = false;  // cells drawn since the terminal was last brought up to date
  // Draws what Flush held back and refreshes the terminal now.
  void BringUpToDate();
  std::chrono::steady_clock::time_point lastRefresh_{};
  bool keyReadSinceRefresh_ = false;  // what it made is shown at once
  // At most one refresh in kRefreshGap (three passes of a disc wait), and
  // what is held back out at most kRefreshLate after that.
  static constexpr std::chrono::milliseconds kRefreshGap{90};
  static constexpr std::chrono::milliseconds kRefreshLate{40};
  std::uint64_t lastByteMs_ = 0;
  static constexpr std::chrono::microseconds kLookAgain{1000};
  std::chrono::steady_clock::time_point lastLook_{};  // the last poll of the terminal
  // Resizes that changed the layout's size; the player's thread's alone.
  std::uint64_t resizes_ = 0;
  KeyDecoder decoder_;
  std::deque<KBDKEYINFO> keys_;
  TextOverlays overlays_;
  // The overlays as drawn are still what the terminal shows: none has been
  // set since, and no cell under one drawn from the buffer.
  bool overlaysDrawn_ = true;
  static void WakeWait();  // ends the terminal's poll (from any thread)
  PlayerWake wake_{&Terminal::WakeWait};
};

}  // namespace host
