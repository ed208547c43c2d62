// A real CD-ROM drive through libcdio.
#pragma once

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "host/audio/audio_engine.h"
#include "host/drive/drive.h"

namespace host {

// libcdio's driver_return_code_t and errno as OS/2 return codes.
APIRET FromCdioResult(int driverReturnCode);
APIRET FromErrno(int error);

// libcdio's BCD minute:second:frame and absolute frames.
std::uint32_t FramesOfMsf(const msf_t& msf);
msf_t MsfOfFrames(std::uint32_t frames);

// The control nibble of a track as libcdio reports its format and flags.
std::uint8_t TrackControl(track_format_t format, track_flag_t copyPermit, track_flag_t preemphasis, int channels);

// libcdio's messages go nowhere near the terminal, and none of them ends
// the program (its own handler exits on an error). Safe to call often.
void QuietLibcdio();

// How a real drive plays audio.
struct CdioAudio {
  enum class Route {
    Analog,   // the drive's own audio output, as a drive plays by itself
    Auto,     // digital through the sound output when it opens, else analogue
    Digital,  // digital through the configured sink (silently when it will not open)
  };
  Route route = Route::Analog;
  audio::AudioEngine::Options engine;  // the sink and the notes for digital play
  bool paranoia = false;
  int speed = 4;  // set once per disc for digital play; 0 leaves the drive alone
};

class CdioDrive : public Drive {
 public:
  // Without audio options the drive plays through its analogue output.
  explicit CdioDrive(std::string path, CdioAudio audio = {});
  ~CdioDrive() override;
  CdioDrive(const CdioDrive&) = delete;
  CdioDrive& operator=(const CdioDrive&) = delete;
  // Every open reads the disc anew: libcdio keeps a table of contents per handle.
  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  // Asks the device itself: it cannot be opened, no disc, tray open, or a
  // disc without audio tracks.
  std::string Reason() override;
  bool MayBlock() const override { return true; }
  // A device that said it held no disc when asked less than 200 ms ago.
  std::optional<std::string> KnownEmpty() override;
  // The disc's CD-Text, read on a handle of its own.
  std::optional<DiscTitles> Titles() override;
  const std::string& Path() const { return path_; }
  // What digital play had to say (a fallback, a lost disc, a sink).
  audio::AudioNotes& Notes();

  // The play state every handle of the drive shares: which head played
  // last, the engine's head and the reader of the disc it plays from.
  struct Shared;

 private:
  std::string path_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace host
