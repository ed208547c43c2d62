// A device buffer that drains at 44.1 kHz on a clock, the way a sound card
// takes samples: for sinks that do not keep time themselves (silence, a
// file, ALSA's null device). It runs dry quietly, as a card plays silence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/audio/audio_clock.h"

namespace host::audio {

class SamplePacer {
 public:
  SamplePacer(AudioClock& clock, std::size_t capacity) : clock_(clock), capacity_(capacity) {}

  // Samples that the clock has taken since the last call (they are heard).
  std::size_t Drain();
  std::size_t Room() const { return capacity_ - queued_; }
  std::size_t Queued() const { return queued_; }
  void Add(std::size_t samples);
  void Drop() { queued_ = 0; }
  // How long until a write's worth fits (0: it fits now; call Drain first).
  // A write's worth is half the buffer: the writer wakes twice a buffer,
  // and the cost of playing is in the wake-ups.
  std::int64_t UsUntilRoom() const;

 private:
  AudioClock& clock_;
  std::size_t capacity_;
  std::size_t queued_ = 0;
  std::int64_t since_ = 0;   // time up to which the queue has drained
  std::uint64_t carry_ = 0;  // sample fractions, in millionths
};

// A buffer of four seconds: deep, so that the writer wakes rarely (every
// two seconds, for half of it: a wake-up costs more than the writing); a
// command drops it whole, so its depth delays nothing.
inline constexpr std::size_t kPacedBufferSamples = 4 * 44100;

}  // namespace host::audio
