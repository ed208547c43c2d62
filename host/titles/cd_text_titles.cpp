// Titles from CD-Text, through libcdio: a real disc's (cdio_get_cdtext) and
// the raw packs a disc image carries (cdtext_data_init).
#include <cdio/cdtext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/utf8.h"
#include "host/titles/disc_titles.h"

namespace host {
namespace {

constexpr std::size_t kPackBytes = 18;
constexpr std::size_t kPackText = 12;
// libcdio gathers a text across packs in a 256-byte buffer without a bound;
// packs whose texts would outgrow it are not handed over.
constexpr std::size_t kLongestPackText = 250;

// libcdio converts each block's text to UTF-8 from the character code the
// block names (ISO-8859-1, ASCII, MS-JIS). Block 0 is mostly ISO-8859-1; discs and images whose writers put UTF-8 there
// come out doubly encoded ("Ã©" for "é"). Read back as Latin-1 such a text is valid UTF-8 with letters beyond ASCII:
// that is what it was.
std::string UndoDoubleEncoding(const std::string& text) {
  std::string bytes;
  bool beyondAscii = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t code = 0;
    if (!NextCodePoint(text, pos, code) || code > 0xFF) return text;
    beyondAscii = beyondAscii || code >= 0x80;
    bytes.push_back(static_cast<char>(code));
  }
  if (!beyondAscii || !IsUtf8(bytes)) return text;
  return bytes;
}

std::string Field(const cdtext_t* text, cdtext_field_t field, track_t track) {
  const char* value = cdtext_get_const(text, field, track);
  return value == nullptr ? std::string() : CleanTitle(UndoDoubleEncoding(value));
}

bool PacksAreSafeForLibcdio(const std::vector<std::uint8_t>& packs) {
  if (packs.empty() || packs.size() % kPackBytes != 0) return false;
  std::size_t gathered = 0;  // libcdio's running text length
  bool zero = false;         // the byte before was 0
  for (std::size_t at = 0; at < packs.size(); at += kPackBytes) {
    const std::uint8_t* pack = &packs[at];
    const std::uint8_t type = pack[0];
    // Double-byte text (an MS-JIS block) ends at two zero bytes: only
    // those end a text here, which bounds libcdio's gathering either way.
    const bool doubleByte = (pack[3] & 0x80) != 0;
    const bool text = (type >= 0x80 && type <= 0x87) || type == 0x8E;
    if (!text) continue;
    std::size_t j = type == 0x87 && pack[4] <= 31 ? 2 : 0;  // a genre code leads
    for (; j < kPackText; ++j) {
      if (pack[4 + j] != 0) {
        if (++gathered > kLongestPackText) return false;
        zero = false;
      } else {
        if (gathered > 1 && (!doubleByte || zero)) gathered = 0;
        zero = true;
      }
    }
  }
  return true;
}

}  // namespace

DiscTitles TitlesFromCdText(const cdtext_t* text) {
  DiscTitles titles;
  if (text == nullptr) return titles;
  titles.title = Field(text, CDTEXT_FIELD_TITLE, 0);
  titles.performer = Field(text, CDTEXT_FIELD_PERFORMER, 0);
  for (int number = 1; number <= 99; ++number) {
    const auto track = static_cast<track_t>(number);
    TrackTitle entry{Field(text, CDTEXT_FIELD_TITLE, track), Field(text, CDTEXT_FIELD_PERFORMER, track)};
    if (!entry.title.empty() || !entry.performer.empty()) titles.tracks[number] = std::move(entry);
  }
  return titles;
}

DiscTitles TitlesFromPacks(const std::vector<std::uint8_t>& packs) {
  if (!PacksAreSafeForLibcdio(packs)) return {};
  cdtext_t* text = cdtext_init();
  if (text == nullptr) return {};
  std::vector<std::uint8_t> copy = packs;  // libcdio takes a non-const buffer
  DiscTitles titles;
  if (cdtext_data_init(text, copy.data(), copy.size()) == 0) titles = TitlesFromCdText(text);
  cdtext_destroy(text);
  return titles;
}

}  // namespace host
