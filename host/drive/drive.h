// The drive interface every drive implements: the twelve CD-ROM requests as
// typed operations. Addresses are absolute frames (the lead-in counted), as
// a drive's head sees the disc; the packets' byte layout is the request
// decoder's business, written once for every drive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/titles/disc_titles.h"
#include "os2/backends.h"
#include "os2/os2.h"

namespace host {

// What a drive answers for a request it has no way to carry out.
inline constexpr APIRET kNotSupported = ERROR_DRV_UNKNOWN_COMMAND;

struct DriveStatus {
  bool noDisc = false;
  bool doorOpen = false;
  bool playing = false;
};

// Output channel o plays input channel input[o] at volume[o] (0-255).
struct ChannelControl {
  std::uint8_t input[4] = {0, 1, 2, 3};
  std::uint8_t volume[4] = {255, 255, 255, 255};
  bool operator==(const ChannelControl&) const = default;
};

struct DiscSummary {
  std::uint8_t firstTrack = 0;
  std::uint8_t lastTrack = 0;
  std::uint32_t leadOut = 0;  // absolute frames
};

struct TrackSummary {
  std::uint32_t start = 0;   // absolute frames
  std::uint8_t control = 0;  // TRACK_CONTROL_* bits
};

// One open handle on a drive. Every operation returns an OS/2 return code:
// NO_ERROR, ERROR_DRV_NOT_READY without a disc, ERROR_DRV_INVALID_PARAMETER
// for an address or track the disc does not have, kNotSupported for what
// the drive cannot do. An answer is only read when the code is NO_ERROR.
class DriveDevice {
 public:
  virtual ~DriveDevice() = default;
  virtual APIRET Eject() { return kNotSupported; }
  virtual APIRET Status(DriveStatus& status) = 0;
  virtual APIRET SectorSize(std::uint16_t& /*bytes*/) { return kNotSupported; }
  virtual APIRET HeadLocation(std::uint32_t& /*frame*/) { return kNotSupported; }
  virtual APIRET VolumeSize(std::uint32_t& /*sectors*/) { return kNotSupported; }
  virtual APIRET SetChannels(const ChannelControl& /*channels*/) { return kNotSupported; }
  virtual APIRET QueryChannels(ChannelControl& /*channels*/) { return kNotSupported; }
  // Plays [from, to); from == to plays nothing.
  virtual APIRET Play(std::uint32_t /*from*/, std::uint32_t /*to*/) { return kNotSupported; }
  // The first stop pauses (resume goes on from there); a stop while paused ends play.
  virtual APIRET Stop() { return kNotSupported; }
  virtual APIRET Resume() { return kNotSupported; }
  virtual APIRET DiscInfo(DiscSummary& /*disc*/) { return kNotSupported; }
  virtual APIRET TrackInfo(std::uint8_t /*track*/, TrackSummary& /*track*/) { return kNotSupported; }
};

// A drive behind a drive letter. Each open gives a handle of its own; the
// platform sees it through the request decoder.
class Drive : public os2::CdromDriver {
 public:
  virtual APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) = 0;
  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) final;
  // Why the drive held no audio disc when last asked, in a few words for
  // a person, the verdict first ("tray open", "cannot find FILE \"a.bin\"
  // (album.cue line 3)");
  // empty while it holds one.
  virtual std::string Reason() { return {}; }
  // Whether a call can take long (a real device, an injected stall): such
  // a drive is run on a worker thread of its own.
  virtual bool MayBlock() const { return false; }
  // From any thread, at once: the reason, when the drive knows without a
  // call to the device that it holds no disc now (it looked a moment ago),
  // so that the worker that runs a drive that may block can answer an open
  // and its disc query without handing them over; nothing when the drive
  // would have to ask.
  virtual std::optional<std::string> KnownEmpty() { return std::nullopt; }
  // The titles the disc in the drive carries (CD-Text, a cue sheet's TITLE
  // and PERFORMER), or nothing.
  virtual std::optional<DiscTitles> Titles() { return std::nullopt; }
  // What reading the disc in the drive remarked on and got past, one short
  // line each (for an image, a name read another way: "Album\01.wav" read
  // as "Album/01.wav"); empty when there is nothing to say or no disc.
  virtual std::vector<std::string> DiscNotes() { return {}; }
};

}  // namespace host
