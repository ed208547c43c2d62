/*
 * Checks how disc titles are gathered from CD-Text packs, cue sheets and .toc files, and how their
 * bytes end up as UTF-8. The pack tests build binary blocks with PackWriter and hand them straight
 * to TitlesFromPacks. The image tests write sheets into a temporary ImageFolder, read them with
 * ReadDiscImage, and pass the image on to TitlesFromImage, which prefers usable packs over the
 * sheet's own titles. Non-ASCII input is spelled out as raw byte escapes, so the encoding under
 * test does not depend on that of the source. Where reading fails or falls back, the reason or the
 * image's notes are compared too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/image/disc_image.h"
#include "host/titles/disc_titles.h"
#include "tests/host/image/image_fixture.h"

namespace {

// CD-Text packs as a disc carries them: for each of TITLE (0x80) and
// PERFORMER (0x81) the texts of the album and tracks 1..n one after the
// other, NUL-terminated, in 12-byte slices; then the three block-size packs.
class PackWriter {
 public:
  // Double-byte texts (doubleByte) end in two zero bytes, and their packs
  // say so.
  void Texts(std::uint8_t type, const std::vector<std::string>& texts, bool doubleByte = false) {
    // The texts are laid end to end before slicing, since a pack may hold the end of one text and
    // the start of the next. Keeping the track beside each byte lets a pack be labelled with the
    // track its first byte belongs to.
    std::vector<std::pair<int, char>> chars;  // track, byte
    for (std::size_t track = 0; track < texts.size(); ++track) {
      for (char c : texts[track]) chars.emplace_back(static_cast<int>(track), c);
      chars.emplace_back(static_cast<int>(track), '\0');
      if (doubleByte) chars.emplace_back(static_cast<int>(track), '\0');
    }
    int count = 0;
    // For an album title of 29 letters followed by "One" and "Two Is ...", the third pack starts
    // at byte 24 and holds "Packs", a zero, "One", a zero and "Tw". It is labelled track 0, the
    // owner of its first byte.
    for (std::size_t at = 0; at < chars.size(); at += 12) {
      std::vector<std::uint8_t> pack(18, 0);
      pack[0] = type;
      pack[1] = static_cast<std::uint8_t>(chars[at].first);
      // The sequence number runs on from one call of Texts to the next and into the block-size
      // packs, so it is a member and not reset per type.
      pack[2] = static_cast<std::uint8_t>(sequence_++);
      int position = 0;  // letters of this text in packs before
      // Walks back from the pack's first byte until the track changes or a zero byte turns up. A
      // pack that starts with a fresh text gets 0; one that starts with the "o" of "Two" gets 2.
      for (std::size_t back = at; back > 0 && chars[back - 1].first == chars[at].first && chars[back - 1].second;
           --back)
        ++position;
      // A double-byte letter takes two bytes, and the position is counted in letters.
      if (doubleByte) position /= 2;
      // The position has four bits, so it stops at 15: the third pack of a 29-letter title would
      // be at 24 and says 15. The top bit marks the pack as double-byte.
      pack[3] = static_cast<std::uint8_t>(std::min(position, 15) | (doubleByte ? 0x80 : 0));
      // The last pack of a type is seldom full; the rest of its 12 bytes stay zero from the
      // vector's construction.
      for (std::size_t k = 0; k < 12 && at + k < chars.size(); ++k)
        pack[4 + k] = static_cast<std::uint8_t>(chars[at + k].second);
      Append(pack);
      ++count;
    }
    // Types start at 0x80, so TITLE is counted in slot 0 and PERFORMER in slot 1. The type must
    // lie in 0x80 to 0x8F to stay inside the array, and a second call with the same type would
    // overwrite its count.
    counts_[type - 0x80] = count;
  }
  // Call this once, after the last Texts: it numbers its packs after theirs and copies the counts
  // as they stand. The 36 bytes of block information are cut into three packs of 12.
  std::vector<std::uint8_t> Finish(int lastTrack, std::uint8_t charcode = 0x00) {
    // The block-size packs count themselves: type 0x8F is slot 15, and there are three of them.
    // This must be set before the counts are copied into the info bytes.
    counts_[15] = 3;
    // Taken before the loop below advances the sequence. With one title pack and one performer
    // pack, sequence_ is 2, the size packs become 2, 3 and 4, and last is 4.
    const int last = sequence_ + 2;
    std::uint8_t info[36] = {};
    info[0] = charcode;
    info[1] = 1;
    info[2] = static_cast<std::uint8_t>(lastTrack);
    // The sixteen counts fill bytes 4 to 19, so they straddle the first two of the three packs:
    // slots 0 to 7 go in the first, 8 to 15 in the second.
    for (int i = 0; i < 16; ++i) info[4 + i] = static_cast<std::uint8_t>(counts_[i]);
    info[20] = static_cast<std::uint8_t>(last);  // the last sequence number of block 0
    info[28] = 0x09;                             // English
    for (int p = 0; p < 3; ++p) {
      std::vector<std::uint8_t> pack(18, 0);
      pack[0] = 0x8F;
      // The track byte of a size pack carries its place among the three, 0 to 2, instead of a
      // track number.
      pack[1] = static_cast<std::uint8_t>(p);
      pack[2] = static_cast<std::uint8_t>(sequence_++);
      for (int k = 0; k < 12; ++k) pack[4 + k] = info[p * 12 + k];
      Append(pack);
    }
    return packs_;
  }

 private:
  // Fills in bytes 16 and 17 of the caller's pack and then adds it to the output, so the first 16
  // bytes must be final by the time it is called.
  void Append(std::vector<std::uint8_t>& pack) {
    // CRC-16 (CCITT) of the first 16 bytes, inverted.
    std::uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
      crc ^= static_cast<std::uint16_t>(pack[static_cast<std::size_t>(i)] << 8);
      // Most significant bit first with polynomial 0x1021. The cast drops what the shift moves
      // above bit 15, as the arithmetic is done in int.
      for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc = static_cast<std::uint16_t>(~crc);
    // The checksum is stored high byte first.
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc & 0xFF);
    packs_.insert(packs_.end(), pack.begin(), pack.end());
  }
  std::vector<std::uint8_t> packs_;
  int sequence_ = 0;
  int counts_[16] = {};
};

// Element 0 of both lists is the album and element n is track n, so three titles make a disc whose
// last track is 2. An empty string still takes up its terminating zero, which keeps the later
// tracks in step.
std::vector<std::uint8_t> AlbumPacks(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& performers) {
  PackWriter writer;
  writer.Texts(0x80, titles);
  writer.Texts(0x81, performers);
  return writer.Finish(static_cast<int>(titles.size()) - 1);
}

TEST(CdTextPacks, GiveTheAlbumAndEveryTrack) {
  // The lengths are chosen to cross pack borders: the titles take 30, 4 and 26 bytes with their
  // zeros, 60 in all, hence five packs. One of these ends in the middle of track 2's title.
  const auto packs = AlbumPacks({"A Long Album Title Over Packs", "One", "Two Is Longer Than Twelve"},
                                {"The Band", "The Band", "A Guest"});
  const host::DiscTitles titles = host::TitlesFromPacks(packs);
  EXPECT_EQ(titles.title, "A Long Album Title Over Packs");
  EXPECT_EQ(titles.performer, "The Band");
  EXPECT_EQ(titles.Track(1), (host::TrackTitle{"One", "The Band"}));
  EXPECT_EQ(titles.Track(2), (host::TrackTitle{"Two Is Longer Than Twelve", "A Guest"}));
  // Asking for a track past the last one gives an empty title rather than a failure.
  EXPECT_TRUE(titles.Track(3).title.empty());
}

TEST(CdTextPacks, Latin1TextAndUtf8WrittenAsLatin1BothComeOutUtf8) {
  // ISO-8859-1 by the block's code, as it should be ...
  EXPECT_EQ(host::TitlesFromPacks(AlbumPacks({"Hom\xE9genic", "J\xF3ga"}, {"Bj\xF6rk", ""})).performer, "Bj\xC3\xB6rk");
  // ... and UTF-8 bytes that an image writer put there all the same.
  const host::DiscTitles utf8 =
      host::TitlesFromPacks(AlbumPacks({"Hom\xC3\xA9genic", "J\xC3\xB3ga"}, {"Bj\xC3\xB6rk", ""}));
  // Both blocks carry the same character code, 0x00, so nothing but the bytes of the texts tells
  // the two encodings apart.
  EXPECT_EQ(utf8.performer, "Bj\xC3\xB6rk");
  EXPECT_EQ(utf8.title, "Hom\xC3\xA9genic");
  EXPECT_EQ(utf8.Track(1).title, "J\xC3\xB3ga");
}

TEST(CdTextPacks, PacksLibcdioCannotTakeSafelyGiveNothing) {
  // A text longer than libcdio's buffer: it is never handed over.
  const auto overlong = AlbumPacks({std::string(400, 'x'), "One"}, {"Band", "Band"});
  EXPECT_TRUE(host::TitlesFromPacks(overlong).Empty());
  // One title pack, one performer pack and three size packs: 90 bytes. The cases below cut this
  // block down in different ways.
  auto good = AlbumPacks({"Album", "One"}, {"Band", "Band"});
  // 85 bytes are four whole packs and 13 bytes of a fifth.
  std::vector<std::uint8_t> ragged(good.begin(), good.end() - 5);
  EXPECT_TRUE(host::TitlesFromPacks(ragged).Empty()) << "not whole packs";
  EXPECT_TRUE(host::TitlesFromPacks({}).Empty());
  // Drops the last 54 bytes. The two text packs left are whole and their checksums still match, so
  // the missing sizes are the one thing wrong.
  std::vector<std::uint8_t> noSizes(good.begin(), good.end() - 3 * 18);
  EXPECT_TRUE(host::TitlesFromPacks(noSizes).Empty()) << "no block-size packs";
  // The uncut block does give titles, which shows that the cuts caused the empty results above.
  EXPECT_FALSE(host::TitlesFromPacks(good).Empty());
  EXPECT_TRUE(host::TitlesFromCdText(nullptr).Empty());
  // Double-byte text runs on over single zero bytes: too long all the same.
  std::string alternating;
  // Adds a single zero after every second pair, which makes 500 bytes in 200 rounds. No two zeros
  // are ever adjacent, so a length measured to the first zero byte would be 2, while the
  // double-byte text really runs to its closing pair of zeros. The zero is added as a std::string
  // of length 1 because a literal would end at it.
  for (int i = 0; i < 200; ++i) alternating += std::string("\x93\xfa") + (i % 2 == 0 ? std::string(1, '\0') : "");
  PackWriter writer;
  writer.Texts(0x80, {alternating, "x"}, true);
  EXPECT_TRUE(host::TitlesFromPacks(writer.Finish(1, 0x80)).Empty());
}

TEST(CdTextPacks, AnMsJisBlockIsReadAsItsCodeSays) {
  PackWriter writer;
  // Three letters and their two zeros, then one letter and its two zeros, fill exactly one pack of
  // 12 bytes.
  writer.Texts(0x80, {"\x93\xfa\x96\x7b\x8c\xea", "\x88\xea"}, true);  // 日本語, 一 in Shift JIS
  writer.Texts(0x81, {"\x82\xa0\x82\xa2", ""}, true);                  // あい
  // The 0x80 passed here is the block's character code, a different thing from the 0x80 that names
  // the TITLE type and from the double-byte flag in each pack.
  const host::DiscTitles titles = host::TitlesFromPacks(writer.Finish(1, 0x80));
  EXPECT_EQ(titles.title, "\u65E5\u672C\u8A9E");
  EXPECT_EQ(titles.performer, "\u3042\u3044");
  EXPECT_EQ(titles.Track(1).title, "\u4E00");
}

TEST(ImageTitles, PacksComeFirstAndTheReadersTitlesOtherwise) {
  host::DiscImage image;
  image.toc.firstTrack = 1;
  // Two tracks, and two details to match: details is indexed from 0, so details[0] belongs to
  // track 1.
  image.toc.tracks.resize(2);
  image.details.resize(2);
  image.cdText.title = "From the sheet";
  image.details[0].title = "Sheet one";
  image.cdText.packs = AlbumPacks({"From packs", "Pack one", "Pack two"}, {"Band", "", ""});
  EXPECT_EQ(host::TitlesFromImage(image).title, "From packs");
  EXPECT_EQ(host::TitlesFromImage(image).Track(2).title, "Pack two");
  // One whole pack and two stray bytes. Packs that give nothing must not hide the titles the sheet
  // supplied, so both album and track fall back.
  image.cdText.packs.resize(20);  // broken
  EXPECT_EQ(host::TitlesFromImage(image).title, "From the sheet");
  EXPECT_EQ(host::TitlesFromImage(image).Track(1).title, "Sheet one");
}

// One sheet and what it should read as. The prefix and texts are raw bytes in the encoding under
// test and the wanted texts are UTF-8; "what" names the case in failure messages.
struct SheetCase {
  const char* what;
  std::string prefix;
  std::string album;
  std::string performer;
  std::string track;
  // What they read as; empty: the album, performer and track of UTF-8.
  std::string wantAlbum, wantPerformer, wantTrack;
};

// UTF-8 bytes, used both as input for the UTF-8 cases and as the expected result of the Latin-1
// case.
const char kCafe[] = "Caf\xC3\xA9 del Mar";
const char kSigur[] = "Sigur R\xC3\xB3s";
const char kAgaetis[] = "\xC3\x81g\xC3\xA6tis byrjun";

// Builds a sheet with a single track. Apart from the prefix and the three texts it is plain ASCII,
// so these alone can give the encoding away.
std::string CueText(const SheetCase& c) {
  return c.prefix + "PERFORMER \"" + c.performer + "\"\nTITLE \"" + c.album +
         "\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"" + c.track + "\"\n    INDEX 01 00:00:00\n";
}

// A text as UTF-16 with its byte-order mark, little- or big-endian.
std::string Utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    // U+041A becomes 1A 04 in little-endian order and 04 1A in big-endian. Building the pair from
    // a braced list keeps the zero byte that each ASCII letter has; "P" is 50 00 or 00 50.
    out += little ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

TEST(ImageTitles, CueSheetsAndTocFilesAreReadInTheEncodingTheyWereWrittenIn) {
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
    dir.Raw("disc.bin", 2000);
    const std::string cue = dir.Write("disc.cue", CueText(c));
    std::string reason;
    const auto image = host::ReadDiscImage(cue, reason);
    // ASSERT rather than EXPECT, as the image is dereferenced next.
    ASSERT_TRUE(image) << c.what << ": " << reason;
    const host::DiscTitles titles = host::TitlesFromImage(*image);
    // An empty wanted text means the input was UTF-8 already and must come back unchanged, byte
    // for byte.
    EXPECT_EQ(titles.title, c.wantAlbum.empty() ? c.album : c.wantAlbum) << c.what;
    EXPECT_EQ(titles.performer, c.wantPerformer.empty() ? c.performer : c.wantPerformer) << c.what;
    EXPECT_EQ(titles.Track(1).title, c.wantTrack.empty() ? c.track : c.wantTrack) << c.what;
  }
  // UTF-16 with its mark, either way round.
  for (const bool little : {true, false}) {
    ImageFolder dir;
    dir.Raw("disc.bin", 2000);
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

// A sheet as UTF-16 or UTF-32 units of either order, with or without a mark.
std::string Wide(const std::u32string& text, int unitBytes, bool little, bool mark) {
  std::string out;
  auto put = [&](char32_t unit) {
    for (int b = 0; b < unitBytes; ++b) {
      // Picks the byte to write next, from the low end or the high end. U+1F3B5 in four bytes is
      // B5 F3 01 00 little-endian and 00 01 F3 B5 big-endian. With two bytes the bits above 16 are
      // dropped, so such text must already be split into surrogates.
      const int shift = 8 * (little ? b : unitBytes - 1 - b);
      out += static_cast<char>((unit >> shift) & 0xFF);
    }
  };
  // The mark goes through the same path as the text, so its bytes come out in the order it is
  // meant to announce.
  if (mark) put(0xFEFF);
  for (const char32_t c : text) put(c);
  return out;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. A failed read is
// reported with its reason and gives empty titles, so the caller can carry on.
host::DiscTitles TitlesOf(const std::string& path) {
  std::string reason;
  const auto image = host::ReadDiscImage(path, reason);
  EXPECT_TRUE(image) << path << ": " << reason;
  return image ? host::TitlesFromImage(*image) : host::DiscTitles{};
}

TEST(ImageTitles, SheetsInUtf32Utf16WithoutAMarkAndWithCrLineEndsAreRead) {
  ImageFolder dir;
  dir.Raw("disc.bin", 2000);
  const std::u32string sheet =
      U"PERFORMER \"\u041A\u0438\u043D\u043E\"\r\nTITLE \"\u65E5\u672C \U0001F3B5\"\r\nFILE \"disc.bin\" BINARY\r\n"
      U"  TRACK 01 AUDIO\r\n    TITLE \"\u0391\u03B8\u03AE\u03BD\u03B1\"\r\n    INDEX 01 00:00:00\r\n";
  const struct {
    const char* what;
    int unit;
    bool little, mark;
  } cases[] = {{"UTF-32LE with its mark", 4, true, true},
               {"UTF-32BE with its mark", 4, false, true},
               {"UTF-16LE without a mark", 2, true, false},
               {"UTF-16BE without a mark", 2, false, false}};
  for (const auto& c : cases) {
    std::u32string text = sheet;
    if (c.unit == 2) text.replace(text.find(U"\U0001F3B5"), 1, U"\xD83C\xDFB5");  // its surrogate pair
    const host::DiscTitles titles = TitlesOf(dir.Write("disc.cue", Wide(text, c.unit, c.little, c.mark)));
    EXPECT_EQ(titles.performer, "\u041A\u0438\u043D\u043E") << c.what;
    EXPECT_EQ(titles.title, "\u65E5\u672C \U0001F3B5") << c.what;
    EXPECT_EQ(titles.Track(1).title, "\u0391\u03B8\u03AE\u03BD\u03B1") << c.what;
  }
  // Lines that end in a CR alone, in a cue sheet and in a .toc with a
  // comment (which ends at its line's end); a DOS end-of-file mark after.
  const host::DiscTitles cr = TitlesOf(dir.Write(
      "mac.cue", "TITLE \"Old Mac\"\rFILE \"disc.bin\" BINARY\r  TRACK 01 AUDIO\r    INDEX 01 00:00:00\r\x1A"));
  EXPECT_EQ(cr.title, "Old Mac");
  std::string reason;
  const auto toc = host::ReadDiscImage(
      dir.Write("mac.toc",
                "CD_DA // a comment\rCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"Old Mac\" } }\r"
                "TRACK AUDIO\rFILE \"disc.bin\" 0\rINDEX 00:00:00\r"),
      reason);
  ASSERT_TRUE(toc) << reason;
  // If a lone CR did not end the line, the comment on the first line would swallow the rest of the
  // file and there would be no title.
  EXPECT_EQ(toc->cdText.title, "Old Mac");
  ASSERT_EQ(toc->notes.size(), 1u);
  // INDEX is on the fifth line when each CR counts as a line end.
  EXPECT_NE(toc->notes[0].find("mac.toc line 5"), std::string::npos) << "lines counted: " << toc->notes[0];
}

TEST(ImageTitles, WhatIsNotTextSaysWhatItLooksLike) {
  ImageFolder dir;
  // FLAC data under a .wav name, copied to a .cue name: what the file holds must decide, not what
  // it is called.
  dir.Sound("song.wav", 588 * 10, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::filesystem::copy_file(dir.Path("song.wav"), dir.Path("flac.cue"));
  std::string sector(2352, '\0');
  // The sync pattern that opens a raw CD sector. The explicit length is needed because the literal
  // begins with a zero byte, which would otherwise end it at once.
  sector.replace(0, 12, std::string("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12));
  const struct {
    std::string name;
    std::string bytes;  // empty: the file is there already
    const char* reason;
  } cases[] = {
      {"flac.cue", "", "not text but a FLAC file (flac.cue)"},
      {"zip.cue", std::string("PK\x03\x04\x14\0\0\0", 8), "not text but a ZIP archive (zip.cue)"},
      {"sectors.toc", sector + sector, "not text but raw CD sectors (sectors.toc)"},
      {"zeros.cue", std::string("FILE \0\0\0\0\0\0\0\x01\x02\x03", 15) + "x", "not text but binary data (zeros.cue)"},
  };
  for (const auto& c : cases) {
    // The ZIP and binary strings above are also built with explicit lengths, to keep their zeros.
    // The last starts like a sheet, with "FILE ", and must be refused all the same.
    if (!c.bytes.empty()) dir.Write(c.name, c.bytes);
    std::string reason;
    EXPECT_FALSE(host::ReadDiscImage(dir.Path(c.name), reason)) << c.name;
    EXPECT_EQ(reason, c.reason);
  }
}

// What Windows writes as Shift JIS is its code page 932, with the wave
// dash it maps to U+FF5E and NEC's circled numbers.
TEST(ImageTitles, AJapaneseSheetIsReadAsCodePage932) {
  ImageFolder dir;
  dir.Raw("disc.bin", 3000);
  // Some second bytes here are ASCII characters: 0x81 with a backquote is the wave dash, 0x87 with
  // "@" the circled one. The literal is split before the final "A" because \x87A would be read as
  // a single escape.
  const host::DiscTitles titles = TitlesOf(dir.Write(
      "jp.cue",
      "PERFORMER \"\x89\xCC\x8E\xE8\"\r\nTITLE \"\x93\x8C\x8B\x9E\x82\xCC\x96\xE9\x81`\x93~\x82\xCC\x89\xCC\x87@\"\r\n"
      "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    TITLE \"\x90\xC2\x82\xA2\x8B\xF3\"\r\n"
      "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"\x8D\xA1\x96\xE9\x81`\x8C\x8E\x87"
      "A\"\r\n    INDEX 01 00:20:00\r\n"));
  EXPECT_EQ(titles.performer, "\u6B4C\u624B");
  EXPECT_EQ(titles.title, "\u6771\u4EAC\u306E\u591C\uFF5E\u51AC\u306E\u6B4C\u2460");
  EXPECT_EQ(titles.Track(1).title, "\u9752\u3044\u7A7A");
  EXPECT_EQ(titles.Track(2).title, "\u4ECA\u591C\uFF5E\u6708\u2461");
  // A .toc string's escapes: a quote, a backslash, an octal byte.
  const host::DiscTitles toc = TitlesOf(
      dir.Write("esc.toc",
                "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"AC\\\\DC \\\"Live\\\" \\101\" } }\n"
                "TRACK AUDIO\nFILE \"disc.bin\" 0\n"));
  // The C++ literal doubles the escapes. The file itself holds two backslashes, a backslash before
  // each quote, and \101, which is octal for 65, the letter A.
  EXPECT_EQ(toc.title, "AC\\DC \"Live\" A");
}

// Sheets a Chinese or Russian Windows wrote name their files in its code
// page; on Linux the files carry the names in UTF-8. The code page that
// finds them is the sheet's, its titles too.
TEST(ImageTitles, FileNamesInTheSheetsCodePageFindTheirFiles) {
  // The bytes alone do not settle the code page: D2 B9 is one Chinese character in GBK but two
  // valid characters in Windows-1251. The names of the files on disk decide.
  const struct {
    const char* what;
    std::string sheet;
    std::vector<std::string> files;  // UTF-8, as on disk
    std::string album, track;
    const char* codePage;
    // The third case overrides this default to have its sheet read as a .toc.
    const char* name = "disc.cue";
  } cases[] = {
      {"GBK",
       "PERFORMER \"\xC0\xD6\xB6\xD3\"\r\nTITLE \"\xD2\xB9\xC7\xFA\xBC\xAF\"\r\n"
       "FILE \"01 \xD2\xB9\xC7\xFA.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"\xD2\xB9\xC7\xFA\"\r\n"
       "    INDEX 01 00:00:00\r\nFILE \"02 \xC7\xE7\xCC\xEC.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n"
       "    TITLE \"\xC7\xE7\xCC\xEC\"\r\n    INDEX 01 00:00:00\r\n",
       {"01 \u591C\u66F2.wav", "02 \u6674\u5929.wav"},
       "\u591C\u66F2\u96C6",
       "\u591C\u66F2",
       "GBK"},
      {"Windows-1251",
       "PERFORMER \"\xC3\xF0\xF3\xEF\xEF\xE0\"\r\nTITLE \"\xCF\xE5\xF1\xED\xE8\"\r\n"
       "FILE \"01 \xCF\xE5\xF1\xED\xFF.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"\xCF\xE5\xF1\xED\xFF\"\r\n"
       "    INDEX 01 00:00:00\r\n",
       {"01 \u041F\u0435\u0441\u043D\u044F.wav"},
       "\u041F\u0435\u0441\u043D\u0438",
       "\u041F\u0435\u0441\u043D\u044F",
       "WINDOWS-1251"},
      {"a .toc in GBK",
       "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"\xD2\xB9\xC7\xFA\xBC\xAF\" } }\n"
       "TRACK AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"\xC7\xE7\xCC\xEC\" } }\nFILE \"02 \xC7\xE7\xCC\xEC.wav\" 0\n",
       {"02 \u6674\u5929.wav"},
       "\u591C\u66F2\u96C6",
       "\u6674\u5929",
       "GBK",
       "disc.toc"},
  };
  for (const auto& c : cases) {
    // A fresh folder per case, so that a file left by one case cannot be found by the next.
    ImageFolder dir;
    for (const std::string& file : c.files) dir.Sound(file, 588 * 100);
    std::string reason;
    const auto image = host::ReadDiscImage(dir.Write(c.name, c.sheet), reason);
    ASSERT_TRUE(image) << c.what << ": " << reason;
    for (std::size_t f = 0; f < c.files.size(); ++f)
      EXPECT_EQ(image->layout.at(f).path, dir.Path(c.files[f])) << c.what;
    const host::DiscTitles titles = host::TitlesFromImage(*image);
    EXPECT_EQ(titles.title, c.album) << c.what;
    EXPECT_EQ(titles.Track(1).title, c.track) << c.what;
    // Exactly one note, and its wording is compared whole, with the name of the code page and the
    // sheet.
    ASSERT_EQ(image->notes.size(), 1u) << c.what;
    EXPECT_EQ(image->notes[0], std::string("FILE names and titles read as ") + c.codePage +
                                   ", the code page its FILE names are found in (" + c.name + ")");
  }
  // A name no code page finds is shown decoded in the reason.
  ImageFolder dir;
  std::string reason;
  // The Windows-1251 sheet again, in a folder without its sound file. Reading must fail, yet the
  // name in the reason has to be legible UTF-8.
  EXPECT_FALSE(host::ReadDiscImage(dir.Write("disc.cue", cases[1].sheet), reason));
  EXPECT_NE(reason.find("\u041F\u0435\u0441\u043D\u044F.wav"), std::string::npos) << reason;
}

// A CDTEXTFILE beside the sheet: its packs are the disc's CD-Text.
TEST(ImageTitles, ACdTextFileBesideTheSheetIsTheDiscsCdText) {
  ImageFolder dir;
  dir.Raw("disc.bin", 2000);
  const std::vector<std::uint8_t> packs = AlbumPacks({"Packed Album", "Packed One"}, {"Packed Band", ""});
  const std::string bare(packs.begin(), packs.end());
  // The header's length counts the two zero bytes after it but not itself. Here there are two
  // title, two performer and three size packs, 126 bytes, so it says 128, stored high byte first
  // as 00 80.
  const std::size_t length = packs.size() + 2;
  const std::string header = std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), 0, 0};
  const std::string sheet =
      "TITLE \"Sheet Album\"\nCDTEXTFILE \"disc.cdt\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n"
      "    INDEX 01 00:00:00\n";
  const struct {
    const char* what;
    std::string file;  // empty: none
    const char* title;
    const char* note;  // nullptr: none
  } cases[] = {
      {"bare packs", bare, "Packed Album", nullptr},
      {"behind a header", header + bare, "Packed Album", nullptr},
      {"behind a header, a zero after", header + bare + std::string(1, '\0'), "Packed Album", nullptr},
      {"not there", "", "Sheet Album", "CDTEXTFILE \"disc.cdt\" not found, left out (disc.cue line 2)"},
      {"not CD-Text", std::string(36, 'x'), "Sheet Album",
       "CDTEXTFILE \"disc.cdt\" holds no CD-Text packs, left out (disc.cue line 2)"},
  };
  for (const auto& c : cases) {
    // Every case uses the same file name, and the "not there" case depends on the file of the case
    // before being gone. Removing a file that does not exist is no error.
    std::filesystem::remove(dir.Path("disc.cdt"));
    if (!c.file.empty()) dir.Write("disc.cdt", c.file);
    std::string reason;
    const auto image = host::ReadDiscImage(dir.Write("disc.cue", sheet), reason);
    ASSERT_TRUE(image) << c.what << ": " << reason;
    EXPECT_EQ(host::TitlesFromImage(*image).title, c.title) << c.what;
    if (c.note == nullptr) {
      // Whatever surrounded them in the file, the packs kept in the image are the bare ones,
      // without header or trailing zero.
      EXPECT_EQ(image->cdText.packs, packs) << c.what;
      // The sheet names no performer, so this one can only have come from the packs.
      EXPECT_EQ(host::TitlesFromImage(*image).performer, "Packed Band") << c.what;
      EXPECT_TRUE(image->notes.empty()) << c.what;
    } else {
      ASSERT_EQ(image->notes.size(), 1u) << c.what;
      EXPECT_EQ(image->notes[0], c.note);
    }
  }
}

}  // namespace
