// The line-drawing glyphs a terminal without Unicode still has in its
// alternate character set, and the code-page-437 bytes shown with them.
#pragma once

namespace host {

enum class AcsGlyph {
  None,  // no such glyph: the byte's plain-ASCII stand-in is shown
  UpperLeftCorner,
  UpperRightCorner,
  LowerLeftCorner,
  LowerRightCorner,
  HorizontalLine,
  VerticalLine,
  Block,
  UpArrow,
  DownArrow,
  RightArrow,
  LeftArrow,
};

// The alternate-character-set glyph for a code-page-437 byte: single and
// double box lines alike become the terminal's one kind of line.
AcsGlyph AcsFallback(unsigned char cp437);

}  // namespace host
