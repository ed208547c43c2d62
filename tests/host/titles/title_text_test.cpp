/*
 * Checks, mostly by tables, how title text gets from raw bytes to screen cells. Raw bytes are
 * taken as UTF-8 or else as Windows-1252, titles are stripped of controls and cut to a limit, and
 * the result is turned into code page 437 cells of a given width. The last test parses a CDDB
 * entry and checks that the spaces inside its fields survive. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/console/cp437.h"
#include "host/image/utf8.h"
#include "host/titles/cddb_entry_format.h"
#include "host/titles/cp437_cells.h"
#include "host/titles/disc_titles.h"

namespace {

struct EncodingCase {
  const char* what;
  std::string raw;
  std::string utf8;
};

TEST(TextAsUtf8, IsUtf8WhenValidAndWindows1252Otherwise) {
  // One bad sequence makes the whole text Windows-1252. The surrogate ED A0 80 thus turns into
  // three letters: U+00ED, U+00A0 and, for byte 80, the euro sign, which alone takes the three
  // bytes E2 82 AC.
  const EncodingCase cases[] = {
      {"plain ASCII", "Blue Train", "Blue Train"},
      {"UTF-8", "Caf\xC3\xA9 M\xC3\xBCller", "Caf\xC3\xA9 M\xC3\xBCller"},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9",
       "Caf\xC3\xA9"},
      {"a byte-order mark alone", "\xEF\xBB\xBF", ""},
      {"four-byte UTF-8", "\xF0\x9F\x8E\xB5 song", "\xF0\x9F\x8E\xB5 song"},
      {"Latin-1", "Caf\xE9 M\xFCller", "Caf\xC3\xA9 M\xC3\xBCller"},
      {"Latin-1 after a byte-order mark",
       "\xEF\xBB\xBF"
       "Caf\xE9",
       "Caf\xC3\xA9"},
      {"a UTF-8 sequence cut short at the end", "Caf\xC3", "Caf\xC3\x83"},
      {"a lead byte before a non-continuation", "\xC3\x28", "\xC3\x83("},
      {"an overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"Windows-1252 punctuation", "L\x92\xE9t\xE9 \x96 \x93x\x94\x85",
       "L\u2019\u00E9t\u00E9 \u2013 \u201Cx\u201D\u2026"},
      {"Windows-1252's unassigned bytes stay C1 controls", "a\x81\x8D\x8F\x90\x9D", "a\u0081\u008D\u008F\u0090\u009D"},
  };
  for (const EncodingCase& c : cases) {
    EXPECT_EQ(host::TextAsUtf8(c.raw), c.utf8) << c.what;
    EXPECT_TRUE(host::IsUtf8(host::TextAsUtf8(c.raw))) << c.what;
  }
}

TEST(CleanTitle, DropsControlsTrimsAndCutsAtALettersEdge) {
  // The tab turns into a blank, while the carriage return, line feed and escape vanish: that
  // leaves one blank before the bracket.
  EXPECT_EQ(host::CleanTitle("  Side\tA\r\n \x1B[2J one  "), "Side A [2J one");
  EXPECT_EQ(host::CleanTitle(" Two  Spaces,   three\xC2\xA0\tand a tab "), "Two  Spaces,   three  and a tab")
      << "blanks inside kept as written";
  // In UTF-8 these controls take two bytes, so they have to be recognised as characters and not
  // byte by byte.
  EXPECT_EQ(host::CleanTitle("\xC2\x85hidden\xC2\x9B"), "hidden") << "C1 controls";
  std::string long_e;
  for (int i = 0; i < 200; ++i) long_e += "\xC3\xA9";  // é, two bytes each
  const std::string cut = host::CleanTitle(long_e);
  EXPECT_EQ(cut.size(), host::kMaxTitleBytes);
  EXPECT_TRUE(host::IsUtf8(cut));
  // The x shifts the two-byte letters to odd positions. The limit is even, as the cut above fills
  // it exactly, so here the last letter would straddle it and is dropped whole.
  const std::string odd = host::CleanTitle("x" + long_e);
  EXPECT_EQ(odd.size(), host::kMaxTitleBytes - 1) << "never half a letter";
  EXPECT_TRUE(host::IsUtf8(odd));
}

struct CellCase {
  const char* text;
  int width;
  // The expected bytes are code page 437 cells, not UTF-8: one byte is one column on the screen.
  std::string cells;
};

TEST(TextToCells, Cp437LettersStandInsAndCuts) {
  const CellCase cases[] = {
      {"Caf\xC3\xA9", 10, "Caf\x82"},  // é
      {"\xC3\x9C"
       "ber M\xC3\xBCnchen",
       20,
       "\x9A"
       "ber M\x81nchen"},  // Ü ü
      {"Espa\xC3\xB1"
       "a \xC3\x91",
       10,
       "Espa\xA4"
       "a \xA5"},  // ñ Ñ
      {"Stra\xC3\x9F"
       "e",
       10,
       "Stra\xE1"
       "e"},  // ß
      {"\xC3\x98resund \xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       20,
       "Oresund L\xA2"
       "dz"},                          // Ø Ł ó ź
      {"\xC5\x93uvre", 10, "oeuvre"},  // œ
      {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\xA6", 20, "\"Hi\" - ..."},
      {"e\xCC\x81t\xC3\xA9", 10, "et\x82"},    // a combining accent takes no cell
      {"\xE6\x97\xA5\xE6\x9C\xAC", 10, "??"},  // no stand-in
      {"bad \xFF byte", 20, "bad ? byte"},
      {"abcdef", 4, "abcd"},
      {"abc\xC5\x93", 4, "abc"},  // "oe" does not fit in one cell
      {"abc\xC3\xA9xyz", 4, "abc\x82"},
      {"anything", 0, ""},
  };
  for (const CellCase& c : cases) {
    EXPECT_EQ(host::TextToCells(c.text, c.width), c.cells) << c.text;
    // The width is a hard limit, also where one letter turns into two or three cells.
    EXPECT_LE(host::TextToCells(c.text, c.width).size(), static_cast<std::size_t>(c.width)) << c.text;
  }
}

TEST(Cp437Cells, EveryUpperCellOfTheCodePageComesBack) {
  // The reverse of the code page's own table, for all 128 upper cells.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const auto cell = static_cast<unsigned char>(byte);
    // Cell 0x82, for example, becomes U+00E9 and has to come back as the single byte 0x82.
    EXPECT_EQ(host::Cp437Cells(host::Cp437ToUnicode(cell)), std::string(1, static_cast<char>(cell))) << byte;
  }
  EXPECT_EQ(host::Cp437Cells(0xE9), "\x82");
  EXPECT_EQ(host::Cp437Cells(0x3B1), "\xE0") << "alpha";
  EXPECT_EQ(host::Cp437Cells(0x2591), "\xB0") << "a shade block";
  EXPECT_EQ(host::Cp437Cells(0x263A), "?") << "the control-range symbols are left out";
  EXPECT_EQ(host::Cp437Cells(0x301), "") << "combining acute";
}

// A CDDB entry's titles keep the spaces they were written with.
TEST(CddbEntryTitles, KeepTheirSpacesAsWritten) {
  host::DiscKey key;
  key.offsets = {150, 3000};
  // The key has two offsets, so two tracks; TTITLE0 is track 1. The two TTITLE1 lines are joined
  // before the split at the slash: the blank ending the first and the two starting the second make
  // the three in the title. Trimming each line first would lose them.
  const host::DiscTitles titles = host::TitlesFromCddbEntry(
      "DISCID=12345678\nDTITLE=The  Band / Double  Space  Album\nTTITLE0=One   Two\nTTITLE1=Guest  A / Long \n"
      "TTITLE1=  Song\n",
      key);
  EXPECT_EQ(titles.performer, "The  Band");
  EXPECT_EQ(titles.title, "Double  Space  Album");
  EXPECT_EQ(titles.Track(1).title, "One   Two");
  EXPECT_EQ(titles.Track(2), (host::TrackTitle{"Long   Song", "Guest  A"}))
      << "a field over two lines joined as written";
}

}  // namespace
