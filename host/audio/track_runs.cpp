#include "host/audio/track_runs.h"

namespace host::audio {

std::vector<FrameRange> AudioTracks(const DiscToc& toc) {
  std::vector<FrameRange> tracks;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const DiscToc::Track& track = toc.tracks[i];
    const std::uint32_t end = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
    if (track.audio() && end > track.start) tracks.push_back({track.start, end});
  }
  return tracks;
}

std::uint32_t PlayThroughEnd(const std::vector<FrameRange>& tracks, std::uint32_t end) {
  // The track that ends at `end` must be audio and the next one must start
  // there: nothing in between (a data track) is ever played into.
  std::size_t i = 1;
  while (i < tracks.size() && !(tracks[i].start == end && tracks[i - 1].end == end)) ++i;
  if (i >= tracks.size()) return end;
  while (i + 1 < tracks.size() && tracks[i + 1].start == tracks[i].end) ++i;
  return tracks[i].end;
}

}  // namespace host::audio
