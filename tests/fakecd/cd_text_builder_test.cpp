/*
 * Checks the CD-Text packs built from a disc image, first by decoding them again and then byte by
 * byte. ImageWithText supplies the image: album texts, a title for each track and one track
 * performer. The remaining tests cover the checksum, images that bring their own packs or have no
 * text, and the conversion from UTF-8.
 */
#include "fakecd/cd_text_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "host/image/cd_text_packs.h"

namespace fakecd {
namespace {

// Needs at least two tracks, since details[1] gets the guest performer. Three tracks start at 150,
// 1150 and 2150, with the lead-out at 3150.
host::DiscImage ImageWithText(int tracks) {
  host::DiscImage image;
  image.toc.firstTrack = 1;
  for (int i = 0; i < tracks; ++i) image.toc.tracks.push_back({static_cast<std::uint32_t>(150 + i * 1000), 0});
  image.toc.leadOut = 150 + static_cast<std::uint32_t>(tracks) * 1000;
  image.details.resize(static_cast<std::size_t>(tracks));
  image.cdText.title = "An Album Whose Title Runs Past One Pack";
  image.cdText.performer = "Somebody";
  for (int i = 0; i < tracks; ++i) image.details[static_cast<std::size_t>(i)].title = "Track " + std::to_string(i + 1);
  image.details[1].performer = "Guest";
  return image;
}

// CD-Text stores the checksum with each bit flipped, and 0x31C3 flipped is 0xCE3C.
TEST(CdTextBuilderTest, CrcIsTheDiscsCrc16Inverted) {
  const std::string check = "123456789";
  // CRC-16 (polynomial 0x1021, started at 0) of the check string is 0x31C3.
  EXPECT_EQ(CdTextCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCE3C);
}

TEST(CdTextBuilderTest, PacksReadBackAsTheTexts) {
  const host::DiscImage source = ImageWithText(3);
  host::DiscImage decoded = source;
  // The texts are wiped so that what is compared below can only have come out of the packs.
  decoded.cdText = {};
  for (auto& detail : decoded.details) detail = {};
  decoded.cdText.packs = CdTextPacksOf(source);
  ASSERT_FALSE(decoded.cdText.packs.empty());
  ASSERT_EQ(decoded.cdText.packs.size() % host::kCdTextPackBytes, 0u);
  host::DecodeCdTextPacks(decoded);
  EXPECT_EQ(decoded.cdText.title, source.cdText.title);
  EXPECT_EQ(decoded.cdText.performer, source.cdText.performer);
  for (std::size_t i = 0; i < source.details.size(); ++i) {
    EXPECT_EQ(decoded.details[i].title, source.details[i].title) << i;
    EXPECT_EQ(decoded.details[i].performer, source.details[i].performer) << i;
  }
}

TEST(CdTextBuilderTest, EveryPackHasItsCrcItsPlaceAndTheSizesAreCounted) {
  const std::vector<std::uint8_t> packs = CdTextPacksOf(ImageWithText(3));
  const std::size_t count = packs.size() / host::kCdTextPackBytes;
  int titles = 0;
  int performers = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* pack = packs.data() + i * host::kCdTextPackBytes;
    const std::uint16_t crc = CdTextCrc(pack, 16);
    // The checksum covers the 16 bytes before it and is stored high byte first.
    EXPECT_EQ(pack[16], crc >> 8) << i;
    EXPECT_EQ(pack[17], crc & 0xFF) << i;
    EXPECT_EQ(pack[2], i) << "sequence numbers run on";
    titles += pack[0] == 0x80;
    performers += pack[0] == 0x81;
  }
  // The last three are the size information; the first says how many of each.
  const std::uint8_t* size = packs.data() + (count - 3) * host::kCdTextPackBytes;
  // Type 0x8F marks size information. A pack's 12 data bytes follow a header of 4, hence the 4 +
  // n.
  EXPECT_EQ(size[0], 0x8F);
  EXPECT_EQ(size[4 + 1], 1);  // first track
  EXPECT_EQ(size[4 + 2], 3);  // last track
  EXPECT_EQ(size[4 + 4], titles);
  EXPECT_EQ(size[4 + 5], performers);
  // The second pack carries the size data on from byte 12, so this is byte 19. Byte 4 counts the
  // packs of type 0x80, which makes byte 19 the count for 0x8F.
  EXPECT_EQ(size[host::kCdTextPackBytes + 4 + 7], 3) << "three size packs";
  EXPECT_EQ(size[host::kCdTextPackBytes + 4 + 8], count - 1) << "the block's last sequence number";
}

TEST(CdTextBuilderTest, ImagesPacksAreKeptAndNoTextIsNoPacks) {
  host::DiscImage image = ImageWithText(2);
  // Filler that the titles would not produce, so equality shows that an image's own packs win over
  // its texts.
  image.cdText.packs = std::vector<std::uint8_t>(18, 7);
  EXPECT_EQ(CdTextPacksOf(image), image.cdText.packs);
  host::DiscImage bare;
  bare.toc.tracks.push_back({150, 0});
  bare.details.resize(1);
  EXPECT_TRUE(CdTextPacksOf(bare).empty());
}

TEST(CdTextBuilderTest, Latin1OfUtf8) {
  EXPECT_EQ(Latin1Of("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(Latin1Of("\xE2\x82\xAC 5"), "? 5");  // the euro sign has no place in ISO 8859-1
  // E9 would open a three-byte UTF-8 sequence, but nothing follows it, so the text cannot be UTF-8
  // and comes back unchanged.
  EXPECT_EQ(Latin1Of("Caf\xE9"), "Caf\xE9");     // already ISO 8859-1
}

}  // namespace
}  // namespace fakecd
