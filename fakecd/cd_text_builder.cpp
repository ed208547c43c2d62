#include "fakecd/cd_text_builder.h"

#include <algorithm>
#include <array>

namespace fakecd {
namespace {

constexpr std::uint8_t kPackTitle = 0x80;
constexpr std::uint8_t kPackPerformer = 0x81;
constexpr std::uint8_t kPackSizeInfo = 0x8F;
constexpr std::size_t kTextBytes = 12;
constexpr std::size_t kMaxField = 160;      // characters of one title or name
constexpr std::size_t kMaxTextPacks = 250;  // a block holds 256 packs, three of them size information
constexpr std::uint8_t kLanguageEnglish = 0x09;

using Pack = std::array<std::uint8_t, host::kCdTextPackBytes>;

void Seal(Pack& pack) {
  const std::uint16_t crc = CdTextCrc(pack.data(), 16);
  pack[16] = static_cast<std::uint8_t>(crc >> 8);
  pack[17] = static_cast<std::uint8_t>(crc & 0xFF);
}

// The text packs of one type: the album's string (track 0), then each
// track's, each ended by a NUL, cut into 12-byte pieces.
void AddTextPacks(std::uint8_t type, const std::vector<std::string>& fields, int firstTrack, std::vector<Pack>& packs) {
  std::string stream;
  std::vector<std::size_t> starts;  // where each field begins in stream
  for (const std::string& field : fields) {
    starts.push_back(stream.size());
    stream += Latin1Of(field).substr(0, kMaxField);
    stream += '\0';
  }
  for (std::size_t at = 0; at < stream.size() && packs.size() < kMaxTextPacks; at += kTextBytes) {
    // The field the pack's first character belongs to, and how many of that
    // field's characters came before it.
    const auto field =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    Pack pack{};
    pack[0] = type;
    pack[1] = static_cast<std::uint8_t>(field == 0 ? 0 : firstTrack + static_cast<int>(field) - 1);
    pack[2] = static_cast<std::uint8_t>(packs.size());
    pack[3] = static_cast<std::uint8_t>(std::min<std::size_t>(at - starts[field], 15));  // block 0, one-byte characters
    const std::size_t piece = std::min(kTextBytes, stream.size() - at);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), piece, pack.begin() + 4);
    packs.push_back(pack);
  }
}

bool AnyText(const std::vector<std::string>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const std::string& s) { return !s.empty(); });
}

}  // namespace

std::uint16_t CdTextCrc(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::string Latin1Of(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      length = 1;
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    if (!valid) {
      out += static_cast<char>(c);  // already a single-byte text
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

std::vector<std::uint8_t> CdTextPacksOf(const host::DiscImage& image) {
  if (!image.cdText.packs.empty()) return image.cdText.packs;
  std::vector<std::string> titles{image.cdText.title};
  std::vector<std::string> performers{image.cdText.performer};
  for (const host::TrackDetail& detail : image.details) {
    titles.push_back(detail.title);
    performers.push_back(detail.performer);
  }
  if (!AnyText(titles) && !AnyText(performers)) return {};

  std::vector<Pack> packs;
  if (AnyText(titles)) AddTextPacks(kPackTitle, titles, image.toc.firstTrack, packs);
  std::size_t titlePacks = packs.size();
  if (AnyText(performers)) AddTextPacks(kPackPerformer, performers, image.toc.firstTrack, packs);
  const std::size_t performerPacks = packs.size() - titlePacks;

  // Size information: character code, first and last track, copyright,
  // then the number of packs of each type 0x80..0x8F, the last sequence
  // number of each of the eight blocks and their languages.
  std::array<std::uint8_t, 36> info{};
  info[0] = 0x00;  // ISO 8859-1
  info[1] = static_cast<std::uint8_t>(image.toc.firstTrack);
  info[2] = static_cast<std::uint8_t>(image.toc.firstTrack + static_cast<int>(image.toc.tracks.size()) - 1);
  info[4 + 0] = static_cast<std::uint8_t>(titlePacks);
  info[4 + 1] = static_cast<std::uint8_t>(performerPacks);
  info[4 + 15] = 3;
  info[20] = static_cast<std::uint8_t>(packs.size() + 3 - 1);
  info[28] = kLanguageEnglish;
  for (int part = 0; part < 3; ++part) {
    Pack pack{};
    pack[0] = kPackSizeInfo;
    pack[1] = static_cast<std::uint8_t>(part);
    pack[2] = static_cast<std::uint8_t>(packs.size());
    std::copy_n(info.begin() + part * 12, 12, pack.begin() + 4);
    packs.push_back(pack);
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(packs.size() * host::kCdTextPackBytes);
  for (Pack& pack : packs) {
    Seal(pack);
    bytes.insert(bytes.end(), pack.begin(), pack.end());
  }
  return bytes;
}

}  // namespace fakecd
