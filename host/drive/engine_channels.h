// A drive's channel control as the sound engine's gains.
#pragma once

#include "host/audio/channel_gains.h"
#include "host/drive/drive.h"

namespace host {

inline audio::Channels GainsOf(const ChannelControl& channels) {
  audio::Channels gains;
  for (int i = 0; i < 4; ++i) {
    gains.input[i] = channels.input[i];
    gains.volume[i] = channels.volume[i];
  }
  return gains;
}

}  // namespace host
