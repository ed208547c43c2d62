// Where play may run on past the end of a range, as a CD player runs
// through its track changes: a range that ends on the start of the disc's
// next audio track goes on into it, and on through the audio tracks that
// follow each other, up to the last track or the first data track.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio/deemphasis.h"
#include "host/image/disc_toc.h"

namespace host::audio {

// The audio tracks of `toc`, each [start, next track's start or the
// lead-out), in order; a track with no frames is left out.
std::vector<FrameRange> AudioTracks(const DiscToc& toc);

// How far play of a range ending at `end` (absolute frames) may run on:
// the end of the run of adjacent audio tracks that starts at `end`, or
// `end` itself when no audio track starts there right after another one.
std::uint32_t PlayThroughEnd(const std::vector<FrameRange>& tracks, std::uint32_t end);

}  // namespace host::audio
