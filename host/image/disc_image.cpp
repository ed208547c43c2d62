/*
 * Picks a reader by the path's ending and can turn away discs without an audio track. The other
 * functions work on the finished layout: one finds a sample's extent by binary search, the other
 * checks the order that search relies on.
 */
#include "host/image/disc_image.h"

#include <algorithm>

#include "host/image/image_files.h"
#include "host/image/image_readers.h"

namespace host {

std::optional<DiscImage> ReadDiscImage(const std::string& path, std::string& reason, DataDiscs data) {
  std::optional<DiscImage> image;
  if (HasSuffix(path, ".cue"))
    image = ReadCueSheet(path, reason);
  else if (HasSuffix(path, ".toc"))
    image = ReadTocFile(path, reason);
  else if (HasSuffix(path, ".nrg"))
    image = ReadNrgImage(path, reason);
  else
    reason = Verdict("not a .cue, .toc or .nrg image", BaseName(path));
  // none_of is true for an empty list, so an image without tracks is refused too.
  if (image && data == DataDiscs::kRefused &&
      std::none_of(image->toc.tracks.begin(), image->toc.tracks.end(), [](const auto& t) { return t.audio(); })) {
    reason = Verdict("a data disc", BaseName(path));
    return std::nullopt;
  }
  return image;
}

const Extent* ExtentAt(const DiscImage& image, std::uint64_t sample) {
  const auto& layout = image.layout;
  // Finds the first extent starting after the sample; the one before it is the only candidate.
  // With starts 1000 and 1500, sample 1500 gets the second.
  auto after =
      std::upper_bound(layout.begin(), layout.end(), sample, [](std::uint64_t s, const Extent& e) { return s < e.at; });
  if (after == layout.begin()) return nullptr;
  const Extent& e = *(after - 1);
  return sample < e.end() ? &e : nullptr;
}

std::string LayoutProblem(const DiscImage& image) {
  std::uint64_t at = std::uint64_t{LEAD_IN_FRAMES} * SAMPLES_PER_FRAME;
  for (const Extent& e : image.layout) {
    if (e.at != at) return "the audio layout has a gap or an overlap";
    if (e.samples == 0) return "the audio layout has an empty extent";
    // Silence must have no path, and every other format needs one.
    if ((e.format == SampleFormat::kSilence) != e.path.empty()) return "the audio layout names no file";
    at = e.end();
  }
  if (at != std::uint64_t{image.toc.leadOut} * SAMPLES_PER_FRAME)
    return "the audio layout does not end at the lead-out";
  return {};
}

}  // namespace host
