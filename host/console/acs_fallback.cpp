/*
 * Folds code-page-437 bytes into the few glyphs of an alternate character set, through one
 * stateless switch in which several bytes may share a glyph.
 */
#include "host/console/acs_fallback.h"

namespace host {

AcsGlyph AcsFallback(unsigned char c) {
  switch (c) {
    case 0xDA:  // ┌ ╓ ╔ ╒
    case 0xD6:
    case 0xC9:
    case 0xD5:
      return AcsGlyph::UpperLeftCorner;
    case 0xBF:  // ┐ ╖ ╗ ╕
    case 0xB7:
    case 0xBB:
    case 0xB8:
      return AcsGlyph::UpperRightCorner;
    case 0xC0:  // └ ╙ ╚ ╘
    case 0xD3:
    case 0xC8:
    case 0xD4:
      return AcsGlyph::LowerLeftCorner;
    case 0xD9:  // ┘ ╜ ╝ ╛
    case 0xBD:
    case 0xBC:
    case 0xBE:
      return AcsGlyph::LowerRightCorner;
    case 0xC4:  // ─ ═
    case 0xCD:
      return AcsGlyph::HorizontalLine;
    case 0xB3:  // │ ║
    case 0xBA:
      return AcsGlyph::VerticalLine;
    case 0xFE:  // ■ █
    case 0xDB:
      return AcsGlyph::Block;
    case 0x18:
      return AcsGlyph::UpArrow;
    case 0x19:
      return AcsGlyph::DownArrow;
    case 0x1A:
      return AcsGlyph::RightArrow;
    case 0x1B:
      return AcsGlyph::LeftArrow;
    // Tees and crosses, such as 0xC5, have no case of their own and end here, as do ordinary
    // letters and digits.
    default:
      return AcsGlyph::None;
  }
}

}  // namespace host
