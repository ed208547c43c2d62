// The CD-Text a drive reads from the lead-in of a disc: 18-byte packs, each
// with its CRC, for the album's and the tracks' titles and performers, and
// the three size-information packs that close a block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/cd_text_packs.h"
#include "host/image/disc_image.h"

namespace fakecd {

// The CRC of a pack's first 16 bytes as a disc carries it: CRC-16 with the
// polynomial x^16 + x^12 + x^5 + 1, started at zero, every bit inverted.
std::uint16_t CdTextCrc(const std::uint8_t* bytes, std::size_t count);

// Text in ISO 8859-1 (the character code the packs declare): UTF-8 is
// converted where it can be, other characters become '?', bytes that are
// not UTF-8 are kept as they are.
std::string Latin1Of(const std::string& text);

// The packs of an image: the ones it carries (a .toc or .nrg image) as they
// are, otherwise built from its titles and performers (a cue sheet's TITLE
// and PERFORMER). Empty when it has no text.
std::vector<std::uint8_t> CdTextPacksOf(const host::DiscImage& image);

}  // namespace fakecd
