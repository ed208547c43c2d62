// Short linear ramps of the level, so that a jump in the audio (a new
// track, a seek, a pause) is no step: the old audio falls to silence and
// the new rises from it, each over a few milliseconds. A ramp only scales
// samples: it never drops or repeats one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::audio {

// Scales `samples` stereo samples, which are samples `from`, `from` + 1, ...
// of a rise over `length`: sample j by (j + 1) / (length + 1).
void FadeIn(std::int16_t* pcm, std::size_t samples, std::size_t from, std::size_t length);
// Scales `samples` (at most `length`) stereo samples as the fall over
// `length`: sample j by (length - j) / (length + 1).
void FadeOut(std::int16_t* pcm, std::size_t samples, std::size_t length);
// Goes from `from` to `pcm` (the same audio at other gains): samples
// `at`, `at` + 1, ... of a ramp over `length`, sample j weighted
// (j + 1) / (length + 1) towards `pcm`: for the same audio at two
// volumes, never quieter than the quieter of them.
void CrossFade(std::int16_t* pcm, const std::int16_t* from, std::size_t samples, std::size_t at, std::size_t length);

}  // namespace host::audio
