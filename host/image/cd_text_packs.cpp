#include "host/image/cd_text_packs.h"

namespace host {
namespace {

// The strings of one pack type in block 0, one per track from the first
// pack's track number on (0 is the album).
void Collect(const std::vector<std::uint8_t>& packs, std::uint8_t type, DiscImage& image) {
  std::string text;
  int track = -1;
  int current = -1;
  auto store = [&](int number, std::string value) {
    if (value == "\t" && number > 0) {
      // A tab repeats the previous track's text.
      if (number == 1)
        value = type == 0x80 ? image.cdText.title : image.cdText.performer;
      else if (static_cast<std::size_t>(number - 2) < image.details.size())
        value = type == 0x80 ? image.details[static_cast<std::size_t>(number - 2)].title
                             : image.details[static_cast<std::size_t>(number - 2)].performer;
    }
    if (number == 0) {
      (type == 0x80 ? image.cdText.title : image.cdText.performer) = value;
    } else if (static_cast<std::size_t>(number - 1) < image.details.size()) {
      auto& detail = image.details[static_cast<std::size_t>(number - 1)];
      (type == 0x80 ? detail.title : detail.performer) = value;
    }
  };
  for (std::size_t at = 0; at + kCdTextPackBytes <= packs.size(); at += kCdTextPackBytes) {
    const std::uint8_t* pack = &packs[at];
    if (pack[0] != type) continue;
    if ((pack[3] & 0x70) != 0) continue;  // another language block
    if ((pack[3] & 0x80) != 0) return;    // two-byte characters: not read
    if (track < 0) track = current = pack[1] & 0x7f;
    for (int i = 4; i < 16; ++i) {
      if (pack[i] == 0) {
        store(current, text);
        text.clear();
        if (++current > 99) return;
      } else if (text.size() < 160) {
        text += static_cast<char>(pack[i]);
      }
    }
  }
}

}  // namespace

void DecodeCdTextPacks(DiscImage& image) {
  Collect(image.cdText.packs, 0x80, image);
  Collect(image.cdText.packs, 0x81, image);
}

}  // namespace host
