// A disc's table of contents as a drive reads it, and the built-in demo
// disc. Images on disk are read into a DiscImage (disc_image.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os2/red_book.h"
namespace host {

// Addresses are absolute frames on the disc: the LEAD_IN_FRAMES before
// track 1 are counted, as a drive does.
struct DiscToc {
  struct Track {
    std::uint32_t start = 0;
    std::uint8_t control = 0;  // Q sub-channel control nibble: 0x4 data, 0x1 pre-emphasis, 0x2 copy, 0x8 four channels
    bool audio() const { return (control & 0x4) == 0; }
    bool operator==(const Track&) const = default;
  };
  int firstTrack = 1;
  std::vector<Track> tracks;
  std::uint32_t leadOut = 0;
  bool operator==(const DiscToc&) const = default;
};

// Why a table of contents cannot be a pressed disc's, or empty when it can.
std::string TocProblem(const DiscToc& toc);

// The table of contents of a cue sheet, .toc or .nrg image (ReadDiscImage's).
std::optional<DiscToc> LoadDiscImage(const std::string& path, std::string& error);

// The built-in demo disc: a dozen tracks, nothing read from disk.
DiscToc DemoDisc();

}  // namespace host
