// Time for the sound engine and the sinks that keep time themselves, in
// microseconds of a monotonic clock; tests put a clock of their own in.
#pragma once

#include <cstdint>

namespace host::audio {

class AudioClock {
 public:
  virtual ~AudioClock() = default;
  virtual std::int64_t NowUs() = 0;
  virtual void SleepUs(std::int64_t us) = 0;
};

// CLOCK_MONOTONIC and a real sleep.
AudioClock& SteadyClock();

}  // namespace host::audio
