// A handle that passes every request on to the handle it wraps; wrappers
// derive from it and take over the requests they watch.
#pragma once

#include <memory>

#include "host/drive/drive.h"

namespace host {

// Each override hands its arguments to the wrapped handle and returns that handle's code
// unchanged. A derived class replaces the requests it watches and calls the base version, or
// inner(), to let one through. The wrapped handle is owned and is destroyed with the wrapper; it
// must not be null, because no call checks it.
class ForwardingDevice : public DriveDevice {
 public:
  explicit ForwardingDevice(std::unique_ptr<DriveDevice> inner) : inner_(std::move(inner)) {}
  APIRET Eject() override { return inner_->Eject(); }
  APIRET Status(DriveStatus& s) override { return inner_->Status(s); }
  APIRET SectorSize(std::uint16_t& b) override { return inner_->SectorSize(b); }
  APIRET HeadLocation(std::uint32_t& f) override { return inner_->HeadLocation(f); }
  APIRET VolumeSize(std::uint32_t& s) override { return inner_->VolumeSize(s); }
  APIRET SetChannels(const ChannelControl& c) override { return inner_->SetChannels(c); }
  APIRET QueryChannels(ChannelControl& c) override { return inner_->QueryChannels(c); }
  APIRET Play(std::uint32_t from, std::uint32_t to) override { return inner_->Play(from, to); }
  APIRET Stop() override { return inner_->Stop(); }
  APIRET Resume() override { return inner_->Resume(); }
  APIRET DiscInfo(DiscSummary& d) override { return inner_->DiscInfo(d); }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& t) override { return inner_->TrackInfo(track, t); }

 protected:
  // Calls made through this go straight to the wrapped handle, past the derived class's own
  // overrides.
  DriveDevice& inner() { return *inner_; }

 private:
  std::unique_ptr<DriveDevice> inner_;
};

}  // namespace host
