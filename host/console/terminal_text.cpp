// The terminal's text overlays: the host's UTF-8 titles drawn over their
// code-page-437 cells, wide and combining characters as the locale says.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>

#include "host/console/colour_map.h"
#include "host/console/terminal.h"

namespace host {

// Records the text and puts back the buffer's cells where the row's earlier overlay lay; the new
// text itself is drawn only by DrawOverlays, which the cleared overlaysDrawn_ calls for.
void Terminal::TextOver(int row, int column, int width, const std::string& utf8, std::uint8_t attr,
                        std::uint8_t blank) {
  if (!started_ || !utf8_) return;
  int columns = 0;
  int rows = 0;
  const os2::Cell* buffer = os2::VideoBuffer(columns, rows);
  const bool inside =
      buffer != nullptr && row >= 0 && row < rows && column >= 0 && width >= 0 && column + width <= columns;
  int oldColumn = 0;
  int oldWidth = 0;
  // A span that is not wholly within the buffer goes in with width 0 and no cells, so that nothing
  // is read past the buffer's end.
  overlays_.Set(row, column, inside ? width : 0, utf8, attr, blank, inside ? buffer + row * columns + column : nullptr,
                oldColumn, oldWidth);
  for (int c = oldColumn; buffer != nullptr && c < oldColumn + oldWidth && c < columns; ++c)
    DrawCell(row, c, buffer[row * columns + c]);
  dirty_ = true;
  overlaysDrawn_ = false;
}

void Terminal::DrawOverlays() {
  int columns = 0;
  int rows = 0;
  const os2::Cell* buffer = os2::VideoBuffer(columns, rows);
  // Stale overlays go first, so that the loop below draws only texts whose cells are still those
  // they were set over.
  overlays_.DropStale(buffer, columns, rows, [&](int row, int column, int width) {
    for (int c = column; buffer != nullptr && row < rows && c < column + width && c < columns; ++c)
      DrawCell(row, c, buffer[row * columns + c]);
  });
  for (const auto& [row, o] : overlays_.rows()) {
    if (row >= LINES) continue;
    const CellStyle style = Style(o.attr);
    int column = o.column;
    for (const TextCell& cell : o.text) {
      // With COLS 80, a two-cell character at column 79 would need 81 and is left out; the blanks
      // below may still fill that column.
      if (column + cell.width > COLS) break;  // the window's edge: never half a character
      cchar_t c;
      setcchar(&c, cell.chars.c_str(), style.bold ? A_BOLD : A_NORMAL, static_cast<short>(style.pair), nullptr);
      mvadd_wch(row, column, &c);
      column += cell.width;
    }
    const CellStyle blank = Style(o.blank);
    // Pads what the text leaves of its span: 12 cells of text in a width of 20 from column 10
    // leave 22 to 29.
    for (; column < o.column + o.width && column < COLS; ++column) {
      cchar_t c;
      setcchar(&c, L" ", blank.bold ? A_BOLD : A_NORMAL, static_cast<short>(blank.pair), nullptr);
      mvadd_wch(row, column, &c);
    }
  }
}

}  // namespace host
