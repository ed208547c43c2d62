/*
 * Finds the frame ranges that carry pre-emphasis and undoes it with a first-order recursive filter
 * for each channel. The last input and output are kept between calls to Run, so blocks must come
 * in playing order, with Reset before a jump.
 */
#include "host/audio/deemphasis.h"

#include <algorithm>
#include <cmath>

#include "os2/os2.h"

namespace host::audio {

double IdealDeemphasisDb(double hz) {
  const double w = 2 * M_PI * hz * 1e-6;
  const double fast = w * kEmphasisFastUs, slow = w * kEmphasisSlowUs;
  return 10 * std::log10((1 + fast * fast) / (1 + slow * slow));
}

std::vector<FrameRange> PreEmphasizedRanges(const DiscToc& toc) {
  std::vector<FrameRange> ranges;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const DiscToc::Track& track = toc.tracks[i];
    if (!track.audio() || (track.control & TRACK_CONTROL_PREEMPHASIS) == 0) continue;
    const std::uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
    if (end <= track.start) continue;
    if (!ranges.empty() && ranges.back().end == track.start)
      ranges.back().end = end;
    else
      ranges.push_back({track.start, end});
  }
  return ranges;
}

void Deemphasis::Run(std::int16_t* pcm, std::size_t samples) {
  // y[n] = k * (x[n] - zero * x[n-1]) + pole * y[n-1], k = (1 - pole) / (1 - zero)
  constexpr double k = (1 - kPole) / (1 - kZero);
  if (samples == 0) return;
  if (!primed_) {
    // With input and output both at v, the next output is k * (1 - kZero) * v + kPole * v = v, so
    // a constant level passes unchanged from the first sample.
    for (int c = 0; c < 2; ++c) lastIn_[c] = lastOut_[c] = pcm[c];
    primed_ = true;
  }
  for (std::size_t i = 0; i < samples; ++i) {
    for (int c = 0; c < 2; ++c) {
      std::int16_t& v = pcm[2 * i + c];
      const double x = v;
      const double y = k * (x - kZero * lastIn_[c]) + kPole * lastOut_[c];
      lastIn_[c] = x;
      // Keeps y before rounding and clamping, so neither error feeds back into later samples.
      lastOut_[c] = y;
      v = static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
  }
}

}  // namespace host::audio
