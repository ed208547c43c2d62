/*
 * Checks the two ways a code page 437 byte can be shown, as a Unicode glyph and as a plain ASCII
 * character. Chosen bytes are compared with known glyphs, then a sweep checks that both
 * conversions give something printable. The last test sends UTF-8 titles through TextToCells and
 * turns each resulting byte into ASCII.
 */
#include "host/console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/titles/cp437_cells.h"

TEST(Cp437, GlyphsOfTheBytesThePlayerDraws) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {{0x18, U'↑'}, {0x19, U'↓'}, {0xFE, U'■'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'},
               {0xD9, U'┘'}, {0xC4, U'─'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xBA, U'║'},
               {0xD5, U'╒'}, {0xB8, U'╕'}, {0x01, U'☺'}, {0x7F, U'⌂'}, {'A', U'A'},  {0x20, U' '}};
  for (const auto& c : cases) EXPECT_EQ(host::Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  // The sweep runs from 1 to 254, leaving out 0 and 255, so the 254 entries expected in the set
  // below mean that no two of these bytes share a glyph.
  for (int b = 1; b < 255; ++b) {
    const char32_t g = host::Cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_GE(g, U' ') << b;
    seen.insert(g);
    const char a = host::Cp437ToAscii(static_cast<unsigned char>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
  }
  EXPECT_EQ(seen.size(), 254u);
  EXPECT_EQ(host::Cp437ToAscii(0xC4), '-');
  EXPECT_EQ(host::Cp437ToAscii(0x18), '^');
}

// A terminal without Unicode shows a title's letters plainly: the cell a
// letter has in code page 437, or its stand-in, then that cell's ASCII.
TEST(Cp437, AccentedLettersShowAsTheirPlainLettersWithoutUnicode) {
  const struct {
    const char* title;
    const char* shown;
  } cases[] = {
      {"Jos\u00E9 Gonz\u00E1lez", "Jose Gonzalez"},
      {"Se\u00F1or \u00C7a Va \u00FCber \u00C5ngstr\u00F6m", "Senor Ca Va uber Angstrom"},
      {"\u00D8resund \u00E6 \u00C6 \u00DF \u00BFQu\u00E9? \u00A1S\u00ED!", "Oresund a A s ?Que? !Si!"},
      {"\u00C9t\u00E9 \u00E0 \u00EEle \u00FF \u00D6 \u00DC \u00E2", "Ete a ile y O U a"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // For example, é becomes the cell 0x82 and then 'e'. Where char is signed that cell is
    // negative, and the cast brings back the byte value.
    for (const char cell : host::TextToCells(c.title, 80))
      shown += host::Cp437ToAscii(static_cast<unsigned char>(cell));
    EXPECT_EQ(shown, c.shown) << c.title;
  }
  for (int b = 0x80; b <= 0xA5; ++b) {
    const char a = host::Cp437ToAscii(static_cast<unsigned char>(b));
    EXPECT_TRUE((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z')) << "the letters of 0x80-0xA5 are letters: " << b;
  }
}
