// Text over the screen's cells: the host's UTF-8 titles, in any script,
// shown by the terminal in place of the code-page-437 cells the logical
// buffer holds for them (os2::VideoBackend::TextOver). Wide characters take
// two cells, combining marks join the character before them, and a text is
// cut by cells, never inside a character. Needs a UTF-8 locale (LC_CTYPE).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "os2/backends.h"

namespace host {

// One character on screen: a spacing character and the marks on it, and
// the cells it takes (1 or 2).
struct TextCell {
  std::wstring chars;
  int width = 1;
  bool operator==(const TextCell&) const = default;
};

// The characters of a UTF-8 text that fit in width cells, in order. Bytes
// that are not UTF-8, and characters the locale cannot show, are "?"; a
// mark with nothing before it, or past the marks a cell holds, is dropped.
std::vector<TextCell> LayOutText(std::string_view utf8, int width);

// The texts shown over cells, a row each.
class TextOverlays {
 public:
  struct Overlay {
    int column = 0;
    int width = 0;
    std::uint8_t attr = 0;
    std::uint8_t blank = 0;
    std::vector<TextCell> text;
    std::vector<os2::Cell> under;  // the buffer's cells when it was set
  };

  // Sets (or, with empty text, removes) the row's overlay; under: the
  // buffer's width cells from column. Returns the span the row's earlier
  // overlay covered, which the caller draws anew from the buffer (width 0:
  // none).
  void Set(int row, int column, int width, std::string_view utf8, std::uint8_t attr, std::uint8_t blank,
           const os2::Cell* under, int& oldColumn, int& oldWidth);
  // Drops the overlays whose cells in the buffer (columns wide) are no
  // longer what they were set over; calls redraw(row, column, width) for
  // each span dropped.
  template <typename Redraw>
  void DropStale(const os2::Cell* buffer, int columns, int rows, Redraw redraw);
  const std::map<int, Overlay>& rows() const { return rows_; }
  void Clear() { rows_.clear(); }

 private:
  std::map<int, Overlay> rows_;
};

template <typename Redraw>
void TextOverlays::DropStale(const os2::Cell* buffer, int columns, int rows, Redraw redraw) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    const int row = it->first;
    const Overlay& o = it->second;
    bool same = buffer != nullptr && row < rows && o.column + o.width <= columns;
    for (int i = 0; same && i < o.width; ++i) same = buffer[row * columns + o.column + i] == o.under[i];
    if (same) {
      ++it;
      continue;
    }
    redraw(row, o.column, o.width);
    it = rows_.erase(it);
  }
}

}  // namespace host
