// Silent play on the platform clock (os2::Clock(), the tests' virtual clock
// among them): the head is the range's start plus the frames the clock has
// moved since play began, 75 a second, and play stops by itself at the
// range's end. Channels are kept, not heard. Nothing here fails.
#pragma once

#include <cstdint>

#include "host/drive/play_head.h"

namespace host {

class ClockHead : public PlayHead {
 public:
  APIRET Play(std::uint32_t from, std::uint32_t to) override;
  APIRET End() override;
  APIRET Position(std::uint32_t& frame) override;
  APIRET Query(State& state) override;
  APIRET SetChannels(const ChannelControl& channels) override;
  APIRET QueryChannels(ChannelControl& channels) override;
  void DiscChanged(std::shared_ptr<audio::AudioSource> audio) override;

 protected:
  APIRET Pause() override;
  APIRET Continue() override;

 private:
  // Brings the head up to the clock's time.
  void Advance();

  State state_ = State::Idle;
  std::uint32_t position_ = 0;  // absolute frames; while playing, as of the last Advance
  std::uint32_t rangeEnd_ = 0;
  std::uint32_t playFrom_ = 0;  // where the head was at playSinceMs_
  std::uint64_t playSinceMs_ = 0;
  ChannelControl channels_;
};

}  // namespace host
