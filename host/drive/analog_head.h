// A real drive's own analogue play through libcdio: play, pause, resume and
// stop are the drive's commands, and where the head is and whether it plays
// is what the drive's Q sub-channel says. Every call asks the drive on the
// handle given, and a failure is the drive's answer as a return code, with
// play as the drive left it. The drive keeps its own routing: only the four
// levels are set, and the straight routing is reported.
#pragma once

#include <cdio/cdio.h>

#include "host/drive/play_head.h"

namespace host {

class AnalogHead : public PlayHead {
 public:
  // The handle stays its owner's, who may open it later: the head reads
  // the owner's pointer at each call, and must not outlive it.
  explicit AnalogHead(CdIo_t* const& cdio) : cdio_(cdio) {}

  APIRET Play(std::uint32_t from, std::uint32_t to) override;
  // The drive knows the rule itself: resume is its own command.
  APIRET Resume() override;
  APIRET End() override;
  APIRET Position(std::uint32_t& frame) override;
  APIRET Query(State& state) override;
  APIRET SetChannels(const ChannelControl& channels) override;
  APIRET QueryChannels(ChannelControl& channels) override;
  // The drive itself knows its disc has gone: nothing to do.
  void DiscChanged(std::shared_ptr<audio::AudioSource> /*audio*/) override {}

 protected:
  APIRET Pause() override;
  APIRET Continue() override;

 private:
  CdIo_t* const& cdio_;
};

}  // namespace host
