// De-emphasis: a disc mastered with pre-emphasis (its track's control nibble
// says so) has its treble boosted by the standard 50 us / 15 us shelf, up to
// 10 dB; played back it is cut by the inverse shelf,
//   H(s) = (1 + s * 15 us) / (1 + s * 50 us).
// At 44.1 kHz that is one first-order section with unit gain at DC, its
// pole and zero fitted (minimax, in dB) to the analogue curve over 20 Hz to
// 20 kHz: within 0.08 dB of it everywhere there. (The bilinear transform of
// the shelf, warped or not, misses it by up to 1 dB near the top.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/image/disc_toc.h"

namespace host::audio {

inline constexpr double kEmphasisSlowUs = 50.0;
inline constexpr double kEmphasisFastUs = 15.0;

// The analogue de-emphasis curve at `hz`, in dB: what the filter aims at.
double IdealDeemphasisDb(double hz);

// A stretch of absolute frames, [start, end).
struct FrameRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const FrameRange&) const = default;
};

// The audio tracks of `toc` whose pre-emphasis bit is set (adjacent ones
// joined), in order; empty for a disc without any.
std::vector<FrameRange> PreEmphasizedRanges(const DiscToc& toc);

class Deemphasis {
 public:
  static constexpr double kPole = 0.6268;
  static constexpr double kZero = 0.18967;

  // The next samples start afresh: the filter is primed as if the first
  // of them had been playing for ever (no transient at a jump).
  void Reset() { primed_ = false; }
  // Filters `samples` stereo samples in place, carrying on from the last.
  void Run(std::int16_t* pcm, std::size_t samples);

 private:
  bool primed_ = false;
  double lastIn_[2] = {0, 0};
  double lastOut_[2] = {0, 0};
};

}  // namespace host::audio
