/*
 * Checks the table that turns code page 437 bytes into the few glyphs a terminal's alternate
 * character set can draw, from both sides: the bytes that must map and those that must stay as
 * they are.
 */
#include "host/console/acs_fallback.h"

#include <gtest/gtest.h>

namespace {

using host::AcsFallback;
using host::AcsGlyph;

// Single, double and mixed lines fold into one glyph: 0xDA, 0xC9, 0xD5 and 0xD6 all become the
// same corner. The cross 0xC5 gets None although it is a line shape too.
TEST(AcsFallback, BoxLinesAndArrowsOfCodePage437) {
  const struct {
    unsigned char byte;
    AcsGlyph glyph;
  } cases[] = {
      {0xDA, AcsGlyph::UpperLeftCorner},
      {0xC9, AcsGlyph::UpperLeftCorner},
      {0xD5, AcsGlyph::UpperLeftCorner},
      {0xD6, AcsGlyph::UpperLeftCorner},
      {0xBF, AcsGlyph::UpperRightCorner},
      {0xBB, AcsGlyph::UpperRightCorner},
      {0xB8, AcsGlyph::UpperRightCorner},
      {0xB7, AcsGlyph::UpperRightCorner},
      {0xC0, AcsGlyph::LowerLeftCorner},
      {0xC8, AcsGlyph::LowerLeftCorner},
      {0xD4, AcsGlyph::LowerLeftCorner},
      {0xD3, AcsGlyph::LowerLeftCorner},
      {0xD9, AcsGlyph::LowerRightCorner},
      {0xBC, AcsGlyph::LowerRightCorner},
      {0xBE, AcsGlyph::LowerRightCorner},
      {0xBD, AcsGlyph::LowerRightCorner},
      {0xC4, AcsGlyph::HorizontalLine},
      {0xCD, AcsGlyph::HorizontalLine},
      {0xB3, AcsGlyph::VerticalLine},
      {0xBA, AcsGlyph::VerticalLine},
      {0xFE, AcsGlyph::Block},
      {0xDB, AcsGlyph::Block},
      {0x18, AcsGlyph::UpArrow},
      {0x19, AcsGlyph::DownArrow},
      {0x1A, AcsGlyph::RightArrow},
      {0x1B, AcsGlyph::LeftArrow},
      // Letters, blanks and the glyphs without an alternate form.
      {'A', AcsGlyph::None},
      {' ', AcsGlyph::None},
      {0x00, AcsGlyph::None},
      {0xC5, AcsGlyph::None},
      {0xB0, AcsGlyph::None},
      {0x01, AcsGlyph::None},
  };
  // The cast to int makes a failure print the byte as a hex number, not as a raw character.
  for (const auto& c : cases) EXPECT_EQ(AcsFallback(c.byte), c.glyph) << std::hex << int(c.byte);
}

// Only line drawing, blocks and arrows take the alternate set: no letter,
// digit or punctuation of the status block is drawn as a line.
TEST(AcsFallback, PrintableAsciiStaysItself) {
  // Stops short of 0x7F, which is a control code.
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(AcsFallback(static_cast<unsigned char>(b)), AcsGlyph::None) << char(b);
}

}  // namespace
