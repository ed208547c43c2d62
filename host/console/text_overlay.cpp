/*
 * Turns UTF-8 text into characters that fit a span of cells, and keeps at most one such text per
 * screen row. Set lays the text out once and copies the buffer cells beneath it, which DropStale
 * later compares with the live buffer to see whether the text still holds.
 */
#include "host/console/text_overlay.h"

#include <cwchar>

namespace host {
namespace {

// The marks a cell keeps besides its character (ncurses keeps five wide
// characters a cell).
constexpr std::size_t kMarksPerCell = 4;

}  // namespace

std::vector<TextCell> LayOutText(std::string_view utf8, int width) {
  std::vector<TextCell> cells;
  int used = 0;
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, utf8.data() + pos, utf8.size() - pos, &state);
    int w = 1;
    // An invalid sequence, one cut off at the end, or a NUL costs one byte; the state is reset so
    // that decoding starts afresh at the next.
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      state = std::mbstate_t{};
      wide = L'?';
      pos += 1;
    } else {
      pos += n;
      w = ::wcwidth(wide);
      if (w < 0 || w > 2) wide = L'?', w = 1;
    }
    if (w == 0) {
      if (!cells.empty() && cells.back().chars.size() <= kMarksPerCell) cells.back().chars.push_back(wide);
      continue;
    }
    // With width 5, two wide characters use 4 cells and a third would need 6, so the text ends
    // there with one cell left over.
    if (used + w > width) break;
    used += w;
    cells.push_back(TextCell{std::wstring(1, wide), w});
  }
  return cells;
}

void TextOverlays::Set(int row, int column, int width, std::string_view utf8, std::uint8_t attr, std::uint8_t blank,
                       const os2::Cell* under, int& oldColumn, int& oldWidth) {
  oldColumn = 0;
  oldWidth = 0;
  const auto found = rows_.find(row);
  if (found != rows_.end()) {
    oldColumn = found->second.column;
    oldWidth = found->second.width;
    rows_.erase(found);
  }
  if (utf8.empty() || width <= 0 || under == nullptr) return;
  Overlay& o = rows_[row];
  o.column = column;
  o.width = width;
  o.attr = attr;
  o.blank = blank;
  o.text = LayOutText(utf8, width);
  o.under.assign(under, under + width);
}

}  // namespace host
