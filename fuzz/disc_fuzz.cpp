// Random tables of contents and random cue sheets through the drives into
// the disc table and the identifier, under ASan and UBSan.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cdrom/transport.h"
#include "host/drive/virtual_drive.h"
#include "host/image/disc_toc.h"
#include "host/image/image_readers.h"
#include "os2/backends.h"
#include "player/disc_table.h"
#include "player/drive_in_use.h"

namespace {

// Sleeping moves the time forward without waiting, so a delay costs a run nothing.
class StillClock : public os2::ClockBackend {
 public:
  std::uint64_t NowMs() override { return now; }
  void Sleep(ULONG ms) override { now += ms; }
  std::uint64_t now = 0;
};

// A drive that answers the table of contents from the fuzzer's bytes.
class RawDevice : public os2::CdromDevice {
 public:
  // Keeps the pointer without copying, so the bytes must outlive the device.
  RawDevice(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG, void* out, ULONG length) override {
    auto* d = static_cast<std::uint8_t*>(out);
    const auto* p = static_cast<const std::uint8_t*>(params);
    // The request picks where in the input its answer starts: 0x81/0x62 with p[4] = 3 reads from 8
    // + 3 * 4 = 20, and category 0x80 uses the function number itself. Answers may overlap. Other
    // requests succeed and leave out untouched.
    std::size_t at = 0;
    if (category == 0x81 && function == 0x62)
      at = 8 + static_cast<std::size_t>(p[4]) * 4;
    else if (category == 0x81 && function == 0x61)
      at = 0;
    else if (category == 0x80)
      at = function;
    else
      return NO_ERROR;
    // Stops at the end of the input; the rest of out keeps what the caller had there.
    for (ULONG i = 0; i < length && at + i < size_; ++i) d[i] = data_[at + i];
    // An answer whose first input byte is 0xEE fails after its bytes were copied, so the input
    // also decides which calls fail.
    return (at < size_ && data_[at] == 0xEE) ? ERROR_DRV_GENERAL_FAILURE : NO_ERROR;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Set data and size before Open; each device opened reads the same bytes from the start.
class RawDrive : public os2::CdromDriver {
 public:
  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) override {
    device = std::make_unique<RawDevice>(data, size);
    return NO_ERROR;
  }
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

class OneLetter : public os2::DriveTable {
 public:
  os2::CdromDriver* Find(char letter) override { return letter == 'J' ? drive : nullptr; }
  os2::CdromDriver* drive = nullptr;
};

// Made once per process and shared by all later inputs.
std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/zq-fuzz-XXXXXX";
    std::string f = mkdtemp(pattern);
    // The comma's left side creates the file, which must exist before resize_file can stretch it
    // to 20000 sectors of 2352 bytes.
    std::filesystem::resize_file((std::ofstream(f + "/a.bin"), f + "/a.bin"), 2352 * 20000);
    return f;
  }();
  return folder;
}

// The table must be installed before the open and removed before it goes out of scope. The open's
// result is not tested: the checks below must hold for a refused disc too.
void ReadThroughThePlayer(os2::CdromDriver* drive) {
  OneLetter table;
  table.drive = drive;
  os2::InstallDrives(&table);
  DriveHandle = CdOpenDrive('J', true);
  const std::string id = CddbIdText();
  if (id.size() != 8) std::abort();
  if (DiscTable.NumTracks < 0 || DiscTable.NumTracks > kMaxTracks) std::abort();
  if (DiscTable.Tracks[0].Start != 0) std::abort();  // entry 0 is never written
  CdCloseDrive(DriveHandle);
  os2::InstallDrives(nullptr);
}

}  // namespace

// The first byte picks the route, even for raw drive answers and odd for a cue sheet; the rest is
// the payload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static because the installed pointer is still held after this call returns; its time carries
  // over to the next input.
  static StillClock clock;
  os2::InstallClock(&clock);
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    RawDrive drive;
    drive.data = data + 1;
    drive.size = size - 1;
    ReadThroughThePlayer(&drive);
  } else {
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find('\0') != std::string::npos) return 0;
    auto image = host::ParseCueSheet(text, Folder(), "fuzz.cue", error);
    if (image) {
      // A refused sheet is a fine outcome, but one that is accepted must give a valid table before
      // a drive is built on it.
      if (!host::TocProblem(image->toc).empty()) std::abort();
      auto drive = host::VirtualDrive::Holding(image->toc);
      ReadThroughThePlayer(drive.get());
    }
  }
  return 0;
}
