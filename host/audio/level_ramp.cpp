/*
 * Scales interleaved 16-bit stereo in place, keeping no state between calls: a rise or cross-fade
 * split over buffers goes on from the position passed in.
 */
#include "host/audio/level_ramp.h"

namespace host::audio {

void FadeIn(std::int16_t* pcm, std::size_t samples, std::size_t from, std::size_t length) {
  const auto d = static_cast<std::int32_t>(length + 1);
  // Samples past the ramp's end stay untouched.
  for (std::size_t i = 0; i < samples && from + i < length; ++i) {
    const auto g = static_cast<std::int32_t>(from + i + 1);
    pcm[2 * i] = static_cast<std::int16_t>(pcm[2 * i] * g / d);
    pcm[2 * i + 1] = static_cast<std::int16_t>(pcm[2 * i + 1] * g / d);
  }
}

void FadeOut(std::int16_t* pcm, std::size_t samples, std::size_t length) {
  const auto d = static_cast<std::int32_t>(length + 1);
  for (std::size_t i = 0; i < samples && i < length; ++i) {
    // With a length of 132 the gain falls from 132/133 to 1/133, never quite zero.
    const auto g = static_cast<std::int32_t>(length - i);
    pcm[2 * i] = static_cast<std::int16_t>(pcm[2 * i] * g / d);
    pcm[2 * i + 1] = static_cast<std::int16_t>(pcm[2 * i + 1] * g / d);
  }
}

void CrossFade(std::int16_t* pcm, const std::int16_t* from, std::size_t samples, std::size_t at, std::size_t length) {
  const auto d = static_cast<std::int32_t>(length + 1);
  // `i` counts single values, so `i / 2` gives left and right the same weight.
  for (std::size_t i = 0; i < 2 * samples && at + i / 2 < length; ++i) {
    const auto g = static_cast<std::int32_t>(at + i / 2 + 1);
    // The difference can reach 65535, so the product fits 32 bits only while `g` is at most 32768.
    pcm[i] = static_cast<std::int16_t>(from[i] + (pcm[i] - from[i]) * g / d);
  }
}

}  // namespace host::audio
