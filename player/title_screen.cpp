/*
 * Opens the window to the full screen to clear and frame it, then narrows it to the inside of the
 * frame, where the title's coordinates and all later ones count from.
 */
#include "player/title_screen.h"

#include <cstdint>

#include "player/shown_lines.h"
#include "screen/console.h"
#include "screen/helpers.h"

void DrawTitleScreen() {
  SetWindow(1, 1, ScreenWidth, ScreenHeight);
  TextAttribute = 0x07;
  ClearWindow();
  TextAttribute = 0x1F;
  DrawFrame(1, 1, 1, ScreenWidth, 9);
  SetWindow(2, 2, static_cast<std::uint8_t>(ScreenWidth - 1), 8);
  ClearWindow();
  WriteStrAt(static_cast<std::uint8_t>(ScreenWidth - 21), 1, "Zembrovalithquarnex", 0x1A);
  WriteStrAt(static_cast<std::uint8_t>(ScreenWidth - 12), 2, ContactLine, 0x1A);
  TextAttribute = 0x17;
  ForgetShownLines();
}
