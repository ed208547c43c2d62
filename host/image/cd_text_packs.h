// CD-Text as a disc carries it: 18-byte packs (type, track, sequence,
// block and character position, 12 bytes of text, CRC). The album's and the
// tracks' titles and performers are taken from the first block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/disc_image.h"

namespace host {

inline constexpr std::size_t kCdTextPackBytes = 18;

// Fills image.cdText's title and performer and each track detail's from
// image.cdText.packs; packs that make no sense are passed over.
void DecodeCdTextPacks(DiscImage& image);

}  // namespace host
