/*
 * Checks a table of contents against disc limits, and supplies one either from an image file or
 * from built-in track lengths. Neither source runs the check here.
 */
#include "host/image/disc_toc.h"

#include "host/image/disc_image.h"

namespace host {

std::string TocProblem(const DiscToc& toc) {
  if (toc.tracks.empty()) return "no tracks";
  if (toc.tracks.size() > 99) return "more than 99 tracks";
  // The last number counts, not just the first: 95 tracks from 5 end at 99 and pass, 96 do not.
  if (toc.firstTrack < 1 || toc.firstTrack + static_cast<int>(toc.tracks.size()) - 1 > 99)
    return "track numbers outside 1-99";
  for (std::size_t i = 1; i < toc.tracks.size(); ++i)
    if (toc.tracks[i].start <= toc.tracks[i - 1].start) return "track starts out of order";
  if (toc.leadOut <= toc.tracks.back().start) return "lead-out before the last track's start";
  if (toc.leadOut >= 100u * 60 * 75) return "longer than 99 minutes";
  return {};
}

std::optional<DiscToc> LoadDiscImage(const std::string& path, std::string& error) {
  auto image = ReadDiscImage(path, error);
  if (!image) return std::nullopt;
  return std::move(image->toc);
}

DiscToc DemoDisc() {
  // Track lengths in seconds and frames: an album of a dozen songs.
  static const int lengths[12][2] = {{185, 12}, {252, 40}, {201, 3},  {318, 61}, {167, 22}, {274, 0},
                                     {229, 57}, {196, 14}, {341, 70}, {158, 35}, {263, 8},  {412, 44}};
  DiscToc toc;
  std::uint32_t at = LEAD_IN_FRAMES;
  for (const auto& l : lengths) {
    toc.tracks.push_back(DiscToc::Track{at, 0x2});
    // Lengths become frames at 75 a second, so 185 s and 12 frames add 13887; after the last track
    // this is the lead-out.
    at += static_cast<std::uint32_t>(l[0] * 75 + l[1]);
  }
  toc.leadOut = at;
  return toc;
}

}  // namespace host
