// The lines the player shows in the title box, kept so that the box can be
// drawn again with them at another screen size (an extension: a terminal's
// window can be resized while the program runs). A line is kept by its
// window position: a later line there replaces it. The disc wait's own lines
// are not kept: each of its passes draws them anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShownLine {
  std::uint8_t Column;
  std::uint8_t Row;
  std::string Text;
  std::uint8_t Attribute;  // the highlight for a help text
  bool Highlighted;        // drawn with WriteHighlighted
};

// WriteStrAt, and the line kept.
void ShowLine(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute);
// WriteHighlighted, and the line kept.
void ShowHighlighted(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t highlight);
// The box has been drawn anew: none of the kept lines is on the screen.
void ForgetShownLines();
// The title box drawn again at the screen's size now, with the kept lines in
// it as they were. Afterwards the window and TextAttribute are as
// DrawTitleScreen leaves them.
void RedrawAtScreenSize();
