// The sink the setting asks for, as an opener the engine calls at its first
// play (and again after a lost device).
#pragma once

#include "host/audio/audio_clock.h"
#include "host/audio/audio_setting.h"
#include "host/audio/audio_sink.h"

namespace host::audio {

// auto: a sound server when its socket is there and it answers, else ALSA
// default; when neither opens the engine plays silently and notes why.
SinkOpener OpenerFor(const AudioSetting& setting, AudioClock& clock = SteadyClock());

}  // namespace host::audio
