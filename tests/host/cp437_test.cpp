/*
 * Checks the code page 437 conversions in two ways: a table of chosen bytes against exact glyphs,
 * then a sweep for distinct glyphs and printable ASCII substitutes.
 */
#include "host/console/cp437.h"

#include <gtest/gtest.h>

#include <set>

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
  // Bytes 0 and 255 stay outside the sweep, so 254 remain; two bytes sharing a glyph would leave
  // the set smaller.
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
