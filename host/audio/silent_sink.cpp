/*
 * Discards the audio and keeps only a count of samples, drained by the clock.
 */
#include "host/audio/silent_sink.h"

#include <algorithm>

namespace host::audio {

SinkWrite SilentSink::Write(const std::int16_t*, std::size_t samples) {
  // Drained first, so that Room includes what has played since.
  pacer_.Drain();
  const std::size_t n = std::min(samples, pacer_.Room());
  pacer_.Add(n);
  return {n, SinkStatus::Ok};
}

long SilentSink::Delay() {
  pacer_.Drain();
  return static_cast<long>(pacer_.Queued());
}

}  // namespace host::audio
