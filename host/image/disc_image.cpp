/*
 * Picks a reader by the path's ending, finds the extent holding a given sample, and checks that
 * extents run unbroken to the lead-out. The lookup relies on the ordering that check verifies.
 */
#include "host/image/disc_image.h"

#include <algorithm>

#include "host/image/image_files.h"
#include "host/image/image_readers.h"

namespace host {

std::optional<DiscImage> ReadDiscImage(const std::string& path, std::string& reason) {
  if (HasSuffix(path, ".cue")) return ReadCueSheet(path, reason);
  if (HasSuffix(path, ".toc")) return ReadTocFile(path, reason);
  if (HasSuffix(path, ".nrg")) return ReadNrgImage(path, reason);
  reason = Verdict("not a .cue, .toc or .nrg image", BaseName(path));
  return std::nullopt;
}

const Extent* ExtentAt(const DiscImage& image, std::uint64_t sample) {
  const auto& layout = image.layout;
  // Finds the first extent starting beyond the sample, so only its predecessor can hold it: with
  // starts 0 and 588, sample 588 picks the second.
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
    if ((e.format == SampleFormat::kSilence) != e.path.empty()) return "the audio layout names no file";
    at = e.end();
  }
  // Also reached with no extents, which passes only if the lead-out equals LEAD_IN_FRAMES.
  if (at != std::uint64_t{image.toc.leadOut} * SAMPLES_PER_FRAME)
    return "the audio layout does not end at the lead-out";
  return {};
}

}  // namespace host
