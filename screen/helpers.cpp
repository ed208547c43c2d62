/*
 * Turns 1-based positions into the 0-based cells of WriteCells. Strings at window positions get
 * the window's offset first and then take the absolute path, while frames use absolute positions
 * whatever the window is. InitScreen derives the screen size from the window, so it must run while
 * the window is still the whole screen.
 */
#include "screen/helpers.h"

#include "screen/console.h"

std::uint8_t ScreenWidth = 0;
std::uint8_t ScreenHeight = 0;

namespace {

// Per style: top-left, top-right, bottom-left, bottom-right, horizontal,
// vertical (code page 437).
constexpr unsigned char FrameChars[4][6] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
};

void WriteCharAbs(int column, int row, unsigned char ch) {
  const char c = static_cast<char>(ch);
  WriteCells(&c, 1, column - 1, row - 1, TextAttribute);
}

}  // namespace

void InitScreen() {
  ScreenWidth = static_cast<std::uint8_t>(WindowRight + 1);
  ScreenHeight = static_cast<std::uint8_t>(WindowBottom + 1);
}

void WriteStrAbs(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute) {
  if (text.empty()) return;
  WriteCells(text.data(), static_cast<int>(text.size()), column - 1, row - 1, attribute);
}

void WriteStrAt(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute) {
  // The window bounds are 0-based, so with WindowLeft at 1, column 1 becomes absolute column 2.
  WriteStrAbs(static_cast<std::uint8_t>(column + WindowLeft), static_cast<std::uint8_t>(row + WindowTop), text,
              attribute);
}

void WriteHighlighted(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t highlight) {
  const std::size_t n = text.size();
  std::uint8_t c = column;
  for (std::size_t i = 0; i < n; ++i, ++c) {
    // The marker stands after its letter: "P^lay" shows "Play" with the P highlighted. There c
    // moves one cell while i passes two characters, so no gap is left.
    if (i + 1 < n && text[i + 1] == HighlightMarker) {
      WriteStrAt(c, row, std::string(1, text[i]), highlight);
      ++i;  // the marker itself is not shown
    } else {
      WriteStrAt(c, row, std::string(1, text[i]), TextAttribute);
    }
  }
}

std::string RepeatChar(char ch, int count) {
  if (count <= 0) return {};
  return std::string(static_cast<std::size_t>(count > 255 ? 255 : count), ch);
}

void DrawFrame(int style, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
  if (style < 1 || style > 4 || left >= right || top >= bottom) return;
  const unsigned char* chars = FrameChars[style - 1];
  const int w = right - left - 1;
  const int h = bottom - top - 1;
  const std::string edge = RepeatChar(static_cast<char>(chars[4]), w);
  if (!edge.empty()) {
    // The 1-based left is also the 0-based cell just right of the corner: a frame from 1 to 80 has
    // w = 78 and fills cells 1 to 78.
    WriteCells(edge.data(), w, left, top - 1, TextAttribute);
    WriteCells(edge.data(), w, left, bottom - 1, TextAttribute);
  }
  for (int k = 1; k <= h; ++k) WriteCharAbs(left, top + k, chars[5]);
  for (int k = 1; k <= h; ++k) WriteCharAbs(right, top + k, chars[5]);
  WriteCharAbs(left, top, chars[0]);
  WriteCharAbs(right, top, chars[1]);
  WriteCharAbs(left, bottom, chars[2]);
  WriteCharAbs(right, bottom, chars[3]);
}
