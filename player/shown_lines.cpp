/*
 * Draws a line at once and records it, so that the same Draw can replay the records after the box
 * has been rebuilt.
 */
#include "player/shown_lines.h"

#include "player/title_screen.h"
#include "screen/console.h"
#include "screen/helpers.h"

namespace {

std::vector<ShownLine> Shown;

// Overwrites a record in place, so repeated status updates do not lengthen the list and the replay
// keeps the order of first drawing.
void Keep(const ShownLine& line) {
  for (ShownLine& kept : Shown) {
    if (kept.Column == line.Column && kept.Row == line.Row) {
      kept = line;
      return;
    }
  }
  Shown.push_back(line);
}

void Draw(const ShownLine& line) {
  if (line.Highlighted) {
    WriteHighlighted(line.Column, line.Row, line.Text, line.Attribute);
  } else {
    WriteStrAt(line.Column, line.Row, line.Text, line.Attribute);
  }
}

}  // namespace

void ShowLine(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute) {
  const ShownLine line{column, row, text, attribute, false};
  Draw(line);
  Keep(line);
}

void ShowHighlighted(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t highlight) {
  const ShownLine line{column, row, text, highlight, true};
  Draw(line);
  Keep(line);
}

void ForgetShownLines() { Shown.clear(); }

void RedrawAtScreenSize() {
  // Works from a copy because DrawTitleScreen empties Shown through ForgetShownLines; Keep then
  // fills it again.
  const std::vector<ShownLine> lines = Shown;
  ConsoleResized();
  InitScreen();
  DrawTitleScreen();
  for (const ShownLine& line : lines) {
    Draw(line);
    Keep(line);
  }
}
