/*
 * Tests how a disc's titles are read from CD-Text packs and from the sheets that come with disc
 * images, and that they come out as UTF-8. PackWriter builds the packs byte by byte: Texts is
 * called once for each kind of text, and Finish then adds the block-size packs that count what was
 * written. The packs go straight to TitlesFromPacks or into a DiscImage, where they take
 * precedence over the sheet's own titles. The sheet tests write real files to a folder and pass
 * them through ReadDiscImage and TitlesFromImage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/image/disc_image.h"
#include "host/titles/disc_titles.h"
#include "tests/host/image_fixture.h"

namespace {

// CD-Text packs as a disc carries them: for each of TITLE (0x80) and
// PERFORMER (0x81) the texts of the album and tracks 1..n one after the
// other, NUL-terminated, in 12-byte slices; then the three block-size packs.
class PackWriter {
 public:
  // Double-byte texts (doubleByte) end in two zero bytes, and their packs
  // say so.
  void Texts(std::uint8_t type, const std::vector<std::string>& texts, bool doubleByte = false) {
    // All texts are laid end to end before they are cut, so one pack can hold the end of one text
    // and the start of the next. Each byte keeps its track number because a pack's header names
    // the track its first byte belongs to.
    std::vector<std::pair<int, char>> chars;  // track, byte
    for (std::size_t track = 0; track < texts.size(); ++track) {
      for (char c : texts[track]) chars.emplace_back(static_cast<int>(track), c);
      chars.emplace_back(static_cast<int>(track), '\0');
      if (doubleByte) chars.emplace_back(static_cast<int>(track), '\0');
    }
    int count = 0;
    // A pack is 18 bytes: 4 of header, 12 of text and 2 of CRC. A short last slice keeps the zeros
    // the pack was filled with. "A Long Album Title Over Packs" takes 29 letters and a NUL, so it
    // fills two packs and 6 bytes of a third, where "One" follows.
    for (std::size_t at = 0; at < chars.size(); at += 12) {
      std::vector<std::uint8_t> pack(18, 0);
      pack[0] = type;
      pack[1] = static_cast<std::uint8_t>(chars[at].first);
      // The number runs on over the calls, so the performer packs carry on from the title packs.
      pack[2] = static_cast<std::uint8_t>(sequence_++);
      int position = 0;  // letters of this text in packs before
      // Counts back from the slice until the track changes or a NUL is met. The 29-letter title
      // above gives 0, 12 and 24 for its three packs. A slice that opens a new text gives 0, since
      // the byte before it belongs to another track.
      for (std::size_t back = at; back > 0 && chars[back - 1].first == chars[at].first && chars[back - 1].second;
           --back)
        ++position;
      // The header counts characters, not bytes, and a double-byte character takes two.
      if (doubleByte) position /= 2;
      // The position has four bits, so 24 is written as 15. The top bit marks double-byte text.
      pack[3] = static_cast<std::uint8_t>(std::min(position, 15) | (doubleByte ? 0x80 : 0));
      for (std::size_t k = 0; k < 12 && at + k < chars.size(); ++k)
        pack[4 + k] = static_cast<std::uint8_t>(chars[at + k].second);
      Append(pack);
      ++count;
    }
    // Indexed by the type's low digit, 0 for 0x80 and 1 for 0x81. A second call with the same type
    // would replace the count, though its packs would be added.
    counts_[type - 0x80] = count;
  }
  // Comes last and once, since the counts and the last sequence number must cover the packs
  // written before it. The charcode names the character set of the block: the tests leave 0x00 for
  // ISO-8859-1 and pass 0x80 for MS-JIS.
  std::vector<std::uint8_t> Finish(int lastTrack, std::uint8_t charcode = 0x00) {
    // The three size packs count themselves.
    counts_[15] = 3;
    // Taken before the loop below moves sequence_ on. With 8 text packs numbered 0 to 7 the size
    // packs are 8, 9 and 10, so the last is 8 + 2 = 10.
    const int last = sequence_ + 2;
    std::uint8_t info[36] = {};
    info[0] = charcode;
    info[1] = 1;
    info[2] = static_cast<std::uint8_t>(lastTrack);
    for (int i = 0; i < 16; ++i) info[4 + i] = static_cast<std::uint8_t>(counts_[i]);
    info[20] = static_cast<std::uint8_t>(last);  // the last sequence number of block 0
    info[28] = 0x09;                             // English
    for (int p = 0; p < 3; ++p) {
      std::vector<std::uint8_t> pack(18, 0);
      pack[0] = 0x8F;
      pack[1] = static_cast<std::uint8_t>(p);
      pack[2] = static_cast<std::uint8_t>(sequence_++);
      // The 36 bytes of sizes are spread over three packs of 12; byte 20, the last sequence
      // number, lands in the second pack at text byte 8.
      for (int k = 0; k < 12; ++k) pack[4 + k] = info[p * 12 + k];
      Append(pack);
    }
    return packs_;
  }

 private:
  // Expects a pack of 18 bytes with its first 16 filled in. The CRC is stored high byte first.
  void Append(std::vector<std::uint8_t>& pack) {
    // CRC-16 (CCITT) of the first 16 bytes, inverted.
    std::uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
      crc ^= static_cast<std::uint16_t>(pack[static_cast<std::size_t>(i)] << 8);
      for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc = static_cast<std::uint16_t>(~crc);
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc & 0xFF);
    packs_.insert(packs_.end(), pack.begin(), pack.end());
  }
  std::vector<std::uint8_t> packs_;
  int sequence_ = 0;
  int counts_[16] = {};
};

std::vector<std::uint8_t> AlbumPacks(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& performers) {
  PackWriter writer;
  writer.Texts(0x80, titles);
  writer.Texts(0x81, performers);
  // The first title is the album's, so the last track is one less than the number of texts. The
  // list therefore needs at least the album.
  return writer.Finish(static_cast<int>(titles.size()) - 1);
}

TEST(CdTextPacks, GiveTheAlbumAndEveryTrack) {
  const auto packs = AlbumPacks({"A Long Album Title Over Packs", "One", "Two Is Longer Than Twelve"},
                                {"The Band", "The Band", "A Guest"});
  // The texts are chosen to cross packs: the titles take 30 + 4 + 26 = 60 bytes, exactly five
  // packs, and the performers 26 bytes, three packs with the last one padded.
  const host::DiscTitles titles = host::TitlesFromPacks(packs);
  EXPECT_EQ(titles.title, "A Long Album Title Over Packs");
  EXPECT_EQ(titles.performer, "The Band");
  EXPECT_EQ(titles.Track(1), (host::TrackTitle{"One", "The Band"}));
  EXPECT_EQ(titles.Track(2), (host::TrackTitle{"Two Is Longer Than Twelve", "A Guest"}));
  // A track past the last one reads as empty.
  EXPECT_TRUE(titles.Track(3).title.empty());
}

TEST(CdTextPacks, Latin1TextAndUtf8WrittenAsLatin1BothComeOutUtf8) {
  // ISO-8859-1 by the block's code, as it should be ...
  EXPECT_EQ(host::TitlesFromPacks(AlbumPacks({"Hom\xE9genic", "J\xF3ga"}, {"Bj\xF6rk", ""})).performer, "Bj\xC3\xB6rk");
  // ... and UTF-8 bytes that an image writer put there all the same.
  const host::DiscTitles utf8 =
      host::TitlesFromPacks(AlbumPacks({"Hom\xC3\xA9genic", "J\xC3\xB3ga"}, {"Bj\xC3\xB6rk", ""}));
  EXPECT_EQ(utf8.performer, "Bj\xC3\xB6rk");
  EXPECT_EQ(utf8.title, "Hom\xC3\xA9genic");
  EXPECT_EQ(utf8.Track(1).title, "J\xC3\xB3ga");
}

TEST(CdTextPacks, PacksLibcdioCannotTakeSafelyGiveNothing) {
  // A text longer than libcdio's buffer: it is never handed over.
  const auto overlong = AlbumPacks({std::string(400, 'x'), "One"}, {"Band", "Band"});
  EXPECT_TRUE(host::TitlesFromPacks(overlong).Empty());
  auto good = AlbumPacks({"Album", "One"}, {"Band", "Band"});
  // The good packs are two of text and three of sizes, 90 bytes. Cutting 5 leaves 85, which is not
  // a multiple of 18.
  std::vector<std::uint8_t> ragged(good.begin(), good.end() - 5);
  EXPECT_TRUE(host::TitlesFromPacks(ragged).Empty()) << "not whole packs";
  EXPECT_TRUE(host::TitlesFromPacks({}).Empty());
  // Drops the three size packs and leaves both text packs whole.
  std::vector<std::uint8_t> noSizes(good.begin(), good.end() - 3 * 18);
  EXPECT_TRUE(host::TitlesFromPacks(noSizes).Empty()) << "no block-size packs";
  // Shows that the packs the broken ones were made from do read, so the empty results come from
  // the damage.
  EXPECT_FALSE(host::TitlesFromPacks(good).Empty());
  EXPECT_TRUE(host::TitlesFromCdText(nullptr).Empty());
  // Double-byte text runs on over single zero bytes: too long all the same.
  std::string alternating;
  // Two bytes of text each time, and a single zero after every other pair: 200 * 2 + 100 = 500
  // bytes with no two zeros together. Measured up to a single zero the pieces would be at most 4
  // bytes long and would pass as short.
  for (int i = 0; i < 200; ++i) alternating += std::string("\x93\xfa") + (i % 2 == 0 ? std::string(1, '\0') : "");
  PackWriter writer;
  writer.Texts(0x80, {alternating, "x"}, true);
  EXPECT_TRUE(host::TitlesFromPacks(writer.Finish(1, 0x80)).Empty());
}

TEST(CdTextPacks, AnMsJisBlockIsReadAsItsCodeSays) {
  PackWriter writer;
  writer.Texts(0x80, {"\x93\xfa\x96\x7b\x8c\xea", "\x88\xea"}, true);  // 日本語, 一 in Shift JIS
  writer.Texts(0x81, {"\x82\xa0\x82\xa2", ""}, true);                  // あい
  // 0x80 in the size packs has to agree with the double-byte mark that Texts put in each header.
  const host::DiscTitles titles = host::TitlesFromPacks(writer.Finish(1, 0x80));
  EXPECT_EQ(titles.title, "\u65E5\u672C\u8A9E");
  EXPECT_EQ(titles.performer, "\u3042\u3044");
  EXPECT_EQ(titles.Track(1).title, "\u4E00");
}

TEST(ImageTitles, PacksComeFirstAndTheReadersTitlesOtherwise) {
  host::DiscImage image;
  image.toc.firstTrack = 1;
  image.toc.tracks.resize(2);
  // One entry for each track, so details[0] belongs to track 1.
  image.details.resize(2);
  image.cdText.title = "From the sheet";
  image.details[0].title = "Sheet one";
  image.cdText.packs = AlbumPacks({"From packs", "Pack one", "Pack two"}, {"Band", "", ""});
  EXPECT_EQ(host::TitlesFromImage(image).title, "From packs");
  EXPECT_EQ(host::TitlesFromImage(image).Track(2).title, "Pack two");
  // One whole pack and 2 bytes are left, so the packs give nothing and the sheet's titles are
  // used.
  image.cdText.packs.resize(20);  // broken
  EXPECT_EQ(host::TitlesFromImage(image).title, "From the sheet");
  EXPECT_EQ(host::TitlesFromImage(image).Track(1).title, "Sheet one");
}

struct SheetCase {
  const char* what;
  std::string prefix;
  std::string album;
  std::string performer;
  std::string track;
  // What they read as; empty: the album, performer and track of UTF-8.
  std::string wantAlbum, wantPerformer, wantTrack;
};

const char kCafe[] = "Caf\xC3\xA9 del Mar";
const char kSigur[] = "Sigur R\xC3\xB3s";
const char kAgaetis[] = "\xC3\x81g\xC3\xA6tis byrjun";

// What stands before FILE describes the album, and the TITLE under TRACK names the track. Nothing
// in the text says how it is encoded; apart from a byte-order mark in the prefix, a reader has
// just the bytes to go by.
std::string CueText(const SheetCase& c) {
  return c.prefix + "PERFORMER \"" + c.performer + "\"\nTITLE \"" + c.album +
         "\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"" + c.track + "\"\n    INDEX 01 00:00:00\n";
}

// A text as UTF-16 with its byte-order mark, little- or big-endian.
std::string Utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    // Built from two chars, not from a C string, so zero bytes are kept: 'T' becomes 54 00
    // little-endian and 00 54 big-endian.
    out += little ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

TEST(ImageTitles, CueSheetsAndTocFilesAreReadInTheEncodingTheyWereWrittenIn) {
  // The same byte needs different readings: C3 begins a two-byte letter in the UTF-8 cases and is
  // a whole Cyrillic letter in the Windows-1251 one. There F0 comes after it, which cannot
  // continue a UTF-8 sequence, so that text is not valid UTF-8.
  const SheetCase cases[] = {
      {"UTF-8", "", kCafe, kSigur, kAgaetis, "", "", ""},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF", kCafe, kSigur, kAgaetis, "", "", ""},
      {"Latin-1", "", "Caf\xE9 del Mar", "Sigur R\xF3s", "\xC1g\xE6tis byrjun", kCafe, kSigur, kAgaetis},
      {"Windows-1252, its quotes and dashes kept", "", "L\x92\xE9t\xE9 \x96 \x93Live\x94", "Les Fr\xE8res",
       "Caf\xE9\x85", "L\u2019\u00E9t\u00E9 \u2013 \u201CLive\u201D", "Les Fr\u00E8res", "Caf\u00E9\u2026"},
      {"Windows-1251", "", "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8", "\xCA\xE8\xED\xEE",
       "\xC7\xE2\xE5\xE7\xE4\xE0 \xEF\xEE \xE8\xEC\xE5\xED\xE8 \xD1\xEE\xEB\xED\xF6\xE5",
       "\u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438", "\u041A\u0438\u043D\u043E",
       "\u0417\u0432\u0435\u0437\u0434\u0430 \u043F\u043E \u0438\u043C\u0435\u043D\u0438 "
       "\u0421\u043E\u043B\u043D\u0446\u0435"},
  };
  for (const SheetCase& c : cases) {
    ImageFolder dir;
    // The sheet's FILE line names disc.bin, so it is put in the folder before the sheet is read.
    dir.Raw("disc.bin", 2000);
    const std::string cue = dir.Write("disc.cue", CueText(c));
    std::string reason;
    const auto image = host::ReadDiscImage(cue, reason);
    ASSERT_TRUE(image) << c.what << ": " << reason;
    const host::DiscTitles titles = host::TitlesFromImage(*image);
    // An empty want means the text was UTF-8 already and must come back byte for byte.
    EXPECT_EQ(titles.title, c.wantAlbum.empty() ? c.album : c.wantAlbum) << c.what;
    EXPECT_EQ(titles.performer, c.wantPerformer.empty() ? c.performer : c.wantPerformer) << c.what;
    EXPECT_EQ(titles.Track(1).title, c.wantTrack.empty() ? c.track : c.wantTrack) << c.what;
  }
  // UTF-16 with its mark, either way round.
  for (const bool little : {true, false}) {
    ImageFolder dir;
    dir.Raw("disc.bin", 2000);
    // Lines end in CR LF here. The text mixes Cyrillic, Japanese and Greek, which no single one of
    // the 8-bit code pages above could hold.
    const std::u16string sheet =
        u"PERFORMER \"\u041A\u0438\u043D\u043E\"\r\nTITLE \"\u65E5\u672C\"\r\nFILE \"disc.bin\" BINARY\r\n"
        u"  TRACK 01 AUDIO\r\n    TITLE \"\u0391\u03B8\u03AE\u03BD\u03B1\"\r\n    INDEX 01 00:00:00\r\n";
    const std::string cue = dir.Write("disc.cue", Utf16(sheet, little));
    std::string reason;
    const auto image = host::ReadDiscImage(cue, reason);
    ASSERT_TRUE(image) << (little ? "UTF-16LE: " : "UTF-16BE: ") << reason;
    const host::DiscTitles titles = host::TitlesFromImage(*image);
    EXPECT_EQ(titles.performer, "\u041A\u0438\u043D\u043E");
    EXPECT_EQ(titles.title, "\u65E5\u672C");
    EXPECT_EQ(titles.Track(1).title, "\u0391\u03B8\u03AE\u03BD\u03B1");
  }
  // A .toc file's CD_TEXT block, in Windows-1251.
  ImageFolder dir;
  dir.Raw("disc.bin", 3000);
  // The titles stand in the CD_TEXT block of the disc, so only the album and its performer are
  // checked.
  const std::string toc =
      dir.Write("disc.toc",
                "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"\xC3\xF0\xF3\xEF\xEF\xE0 "
                "\xEA\xF0\xEE\xE2\xE8\"\n    PERFORMER \"\xCA\xE8\xED\xEE\"\n  }\n}\nTRACK AUDIO\nFILE \"disc.bin\" 0 "
                "00:20:00\n");
  std::string reason;
  const auto image = host::ReadDiscImage(toc, reason);
  ASSERT_TRUE(image) << reason;
  const host::DiscTitles titles = host::TitlesFromImage(*image);
  EXPECT_EQ(titles.title, "\u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438");
  EXPECT_EQ(titles.performer, "\u041A\u0438\u043D\u043E");
}

}  // namespace
