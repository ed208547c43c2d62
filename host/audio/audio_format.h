// The shape of CD audio as the engine moves it: frames of 1/75 s (one
// sector, 2352 bytes) holding 588 stereo samples of 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os2/red_book.h"
namespace host::audio {

inline constexpr std::size_t kValuesPerFrame = SAMPLES_PER_FRAME * 2;  // int16 values, left and right

// Microseconds that `samples` take to play.
inline constexpr std::int64_t UsOfSamples(std::uint64_t samples) {
  return static_cast<std::int64_t>(samples * 1000000 / SAMPLES_PER_SECOND);
}
// Samples that play in `us` microseconds (rounded down).
inline constexpr std::uint64_t SamplesOfUs(std::int64_t us) {
  return us <= 0 ? 0 : static_cast<std::uint64_t>(us) * SAMPLES_PER_SECOND / 1000000;
}

}  // namespace host::audio
