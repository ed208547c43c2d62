// A real CD-ROM drive through libcdio.
#pragma once

#include <cdio/cdio.h>

#include <string>

#include "host/drive/drive.h"

namespace host {

// libcdio's driver_return_code_t and errno as OS/2 return codes.
APIRET FromCdioResult(int driverReturnCode);
APIRET FromErrno(int error);

// The control nibble of a track as libcdio reports its format and flags.
std::uint8_t TrackControl(track_format_t format, track_flag_t copyPermit, track_flag_t preemphasis, int channels);

// libcdio's messages go nowhere near the terminal, and none of them ends
// the program (its own handler exits on an error). Safe to call often.
void QuietLibcdio();

class CdioDrive : public Drive {
 public:
  explicit CdioDrive(std::string path);
  // Every open reads the disc anew: libcdio keeps a table of contents per handle.
  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  // Asks the device itself: it cannot be opened, no disc, tray open, or a
  // disc without audio tracks.
  std::string Reason() override;
  bool MayBlock() const override { return true; }
  // The disc's CD-Text, read on a handle of its own.
  std::optional<DiscTitles> Titles() override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace host
