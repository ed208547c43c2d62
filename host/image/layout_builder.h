// Builds a disc's audio layout piece by piece, in samples, from the first
// frame after the lead-in on; neighbouring pieces that continue each other
// become one extent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/disc_image.h"

namespace host {

// More extents than any disc needs: a .toc of thousands of one-sample
// pieces is refused instead of held.
inline constexpr std::size_t kMaxExtents = 10000;

class LayoutBuilder {
 public:
  void Silence(std::uint64_t samples);
  void Raw(const std::string& path, SampleFormat format, std::uint64_t byteOffset, std::uint64_t samples);
  void Sound(const std::string& path, int channels, std::uint64_t firstSample, std::uint64_t samples);
  // Silence up to the next sector boundary.
  void PadToSector();
  // The absolute sample the next piece starts at, and its frame.
  std::uint64_t at() const { return at_; }
  std::uint64_t frame() const { return at_ / SAMPLES_PER_FRAME; }
  std::size_t pieces() const { return layout_.size(); }
  std::vector<Extent> Take() { return std::move(layout_); }

 private:
  void Add(Extent piece);
  std::uint64_t at_ = std::uint64_t{LEAD_IN_FRAMES} * SAMPLES_PER_FRAME;
  std::vector<Extent> layout_;
};

// Checks an image's table against its layout and its details; empty when
// it is one a drive could hold, else the reason. A disc of data tracks only
// is one (ReadDiscImage is what refuses it to a player).
std::string ImageProblem(const DiscImage& image);

}  // namespace host
