#include "host/titles/title_cells.h"

#include <algorithm>
#include <map>

#include "host/titles/cp437_cells.h"
#include "os2/backends.h"
#include "os2/os2.h"

namespace host {
namespace {

// What a row shows of the platform's cells, as drawn.
struct Shown {
  TitleCells cells{};
  std::string text;          // from cells.column on
  std::string over;          // the UTF-8 text shown over it
  std::uint32_t clears = 0;  // os2::VideoClears() when it was drawn
};

std::map<int, Shown>& ShownRows() {
  static std::map<int, Shown> rows;
  return rows;
}

void Write(int row, int column, const std::string& cells, std::uint8_t attribute) {
  if (cells.empty()) return;
  const BYTE attr = attribute;
  VioWrtCharStrAtt(cells.data(), static_cast<USHORT>(cells.size()), static_cast<USHORT>(row),
                   static_cast<USHORT>(column), &attr, 0);
}

// Spaces over the cells [first, end) of the row.
void Blank(int row, int first, int end, std::uint8_t attribute) {
  if (end > first) Write(row, first, std::string(static_cast<std::size_t>(end - first), ' '), attribute);
}

}  // namespace

int CellsWidth(const TitleCells& cells, int screenColumns) { return std::max(0, screenColumns - cells.rightMargin); }

int ScreenColumns() {
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  if (VioGetMode(&mode, 0) != NO_ERROR) return 0;
  return mode.col;
}

namespace {

void Show(const TitleCells& cells, const std::string& text, const std::string& utf8) {
  const int width = CellsWidth(cells, ScreenColumns());
  Shown& shown = ShownRows()[cells.row];
  if (shown.clears != os2::VideoClears()) shown = Shown{cells, {}, {}, os2::VideoClears()};
  if (width <= 0) return;
  const std::string now = text.substr(0, static_cast<std::size_t>(width));
  const std::string over = now.empty() ? std::string() : utf8;
  if (now.empty() && !(shown.cells == cells)) return;  // another's text, or none
  if (shown.cells == cells && shown.text == now && shown.over == over) return;
  Write(cells.row, cells.column, now, cells.attribute);
  // What is left of the earlier text outside the new goes.
  const int oldFirst = shown.cells.column;
  const int oldEnd = oldFirst + static_cast<int>(shown.text.size());
  const int newEnd = cells.column + static_cast<int>(now.size());
  Blank(cells.row, oldFirst, std::min(oldEnd, cells.column), shown.cells.blank);
  Blank(cells.row, std::max(oldFirst, newEnd), oldEnd, shown.cells.blank);
  shown.cells = cells;
  shown.text = now;
  shown.over = over;
  if (os2::VideoBackend* video = os2::Video()) {
    video->TextOver(cells.row, cells.column, width, over, cells.attribute, cells.blank);
  }
}

}  // namespace

void ShowInCells(const TitleCells& cells, const std::string& text) { Show(cells, text, {}); }

void ShowTextInCells(const TitleCells& cells, const std::string& utf8) {
  Show(cells, TextToCells(utf8, CellsWidth(cells, ScreenColumns())), utf8);
}

}  // namespace host
