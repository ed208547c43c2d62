// The Vio calls over a logical video buffer of cells, like OS/2's LVB. Every
// change is passed to the installed video backend, which shows it.
#include <algorithm>
#include <vector>

#include "os2/backends.h"
#include "os2/os2.h"

namespace os2 {
namespace {

VideoBackend* g_video = nullptr;
int g_columns = 0;
int g_rows = 0;
std::vector<Cell> g_cells;
int g_cursorRow = 0;
int g_cursorColumn = 0;
VIOCURSORINFO g_cursor{14, 15, 1, 0};
std::uint32_t g_clears = 0;

void NotifyCursor() {
  if (g_video != nullptr) g_video->CursorChanged(g_cursorRow, g_cursorColumn, g_cursor);
}

Cell* At(int row, int column) { return &g_cells[static_cast<std::size_t>(row * g_columns + column)]; }

}  // namespace

void InstallVideo(VideoBackend* video) {
  g_video = video;
  g_columns = 0;
  g_rows = 0;
  if (video != nullptr) video->Size(g_columns, g_rows);
  g_columns = std::clamp(g_columns, 0, 255);
  g_rows = std::clamp(g_rows, 0, 255);
  g_cells.assign(static_cast<std::size_t>(g_columns * g_rows), Cell{});
  ++g_clears;
  g_cursorRow = 0;
  g_cursorColumn = 0;
  g_cursor = VIOCURSORINFO{14, 15, 1, 0};
}

void ResizeVideo() {
  if (g_video == nullptr) return;
  int columns = 0;
  int rows = 0;
  g_video->Size(columns, rows);
  columns = std::clamp(columns, 0, 255);
  rows = std::clamp(rows, 0, 255);
  if (columns == g_columns && rows == g_rows) return;
  std::vector<Cell> cells(static_cast<std::size_t>(columns * rows), Cell{});
  for (int row = 0; row < std::min(rows, g_rows); ++row)
    for (int column = 0; column < std::min(columns, g_columns); ++column)
      cells[static_cast<std::size_t>(row * columns + column)] = *At(row, column);
  g_cells.swap(cells);
  g_columns = columns;
  g_rows = rows;
  ++g_clears;
  g_cursorRow = std::min(g_cursorRow, std::max(g_rows - 1, 0));
  g_cursorColumn = std::min(g_cursorColumn, std::max(g_columns - 1, 0));
}

VideoBackend* Video() { return g_video; }
std::uint32_t VideoClears() { return g_clears; }

const Cell* VideoBuffer(int& columns, int& rows) {
  columns = g_columns;
  rows = g_rows;
  return g_cells.data();
}

}  // namespace os2

using namespace os2;

APIRET VioGetMode(VIOMODEINFO* pvioModeInfo, HVIO /*hvio*/) {
  if (pvioModeInfo == nullptr) return ERROR_INVALID_PARAMETER;
  pvioModeInfo->fbType = 1;  // text mode
  pvioModeInfo->color = 4;   // 16 colours
  pvioModeInfo->col = static_cast<USHORT>(g_columns);
  pvioModeInfo->row = static_cast<USHORT>(g_rows);
  pvioModeInfo->hres = static_cast<USHORT>(g_columns * 8);
  pvioModeInfo->vres = static_cast<USHORT>(g_rows * 16);
  return NO_ERROR;
}

// Text that runs past the end of its row is cut off there: the buffer never
// wraps a string into the next row.
APIRET VioWrtCharStrAtt(const char* pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO /*hvio*/) {
  NoteOutsideCall();
  if (usRow >= g_rows) return ERROR_VIO_ROW;
  if (usColumn >= g_columns) return ERROR_VIO_COL;
  if (pch == nullptr || pAttr == nullptr) return ERROR_INVALID_PARAMETER;
  const int count = std::min<int>(cb, g_columns - usColumn);
  if (count <= 0) return NO_ERROR;
  Cell* cells = At(usRow, usColumn);
  // Only the span that really changes goes on to the backend: the player
  // writes its status lines many times a second, mostly unchanged.
  int first = count;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    const Cell cell{static_cast<std::uint8_t>(pch[i]), *pAttr};
    if (cells[i] == cell) continue;
    cells[i] = cell;
    first = std::min(first, i);
    last = i;
  }
  if (g_video != nullptr && last >= first)
    g_video->CellsChanged(usRow, usColumn + first, last - first + 1, cells + first);
  return NO_ERROR;
}

APIRET VioReadCellStr(char* pchCellStr, USHORT* pcb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
  if (pcb == nullptr || pchCellStr == nullptr) return ERROR_INVALID_PARAMETER;
  if (usRow >= g_rows) return ERROR_VIO_ROW;
  if (usColumn >= g_columns) return ERROR_VIO_COL;
  // Reads on across rows, as OS/2 does, up to the end of the buffer.
  const int start = usRow * g_columns + usColumn;
  const int cells = std::min<int>(*pcb / 2, static_cast<int>(g_cells.size()) - start);
  for (int i = 0; i < cells; ++i) {
    pchCellStr[2 * i] = static_cast<char>(g_cells[static_cast<std::size_t>(start + i)].ch);
    pchCellStr[2 * i + 1] = static_cast<char>(g_cells[static_cast<std::size_t>(start + i)].attr);
  }
  *pcb = static_cast<USHORT>(cells * 2);
  return NO_ERROR;
}

APIRET VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pCell, HVIO /*hvio*/) {
  NoteOutsideCall();
  if (pCell == nullptr) return ERROR_INVALID_PARAMETER;
  ++g_clears;
  const int top = usTopRow;
  const int left = usLeftCol;
  const int bottom = std::min<int>(usBotRow, g_rows - 1);
  const int right = std::min<int>(usRightCol, g_columns - 1);
  if (top > bottom || left > right) return NO_ERROR;
  const int height = bottom - top + 1;
  const int lines = std::min<int>(cbLines, height);
  const Cell blank{pCell[0], pCell[1]};
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    for (int col = left; col <= right; ++col) *At(row, col) = from <= bottom ? *At(from, col) : blank;
    if (g_video != nullptr) g_video->CellsChanged(row, left, right - left + 1, At(row, left));
  }
  return NO_ERROR;
}

APIRET VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
  NoteOutsideCall();
  if (usRow >= g_rows) return ERROR_VIO_ROW;
  if (usColumn >= g_columns) return ERROR_VIO_COL;
  g_cursorRow = usRow;
  g_cursorColumn = usColumn;
  NotifyCursor();
  return NO_ERROR;
}

APIRET VioGetCurPos(USHORT* pusRow, USHORT* pusColumn, HVIO /*hvio*/) {
  if (pusRow == nullptr || pusColumn == nullptr) return ERROR_INVALID_PARAMETER;
  *pusRow = static_cast<USHORT>(g_cursorRow);
  *pusColumn = static_cast<USHORT>(g_cursorColumn);
  return NO_ERROR;
}

APIRET VioSetCurType(const VIOCURSORINFO* pvioCursorInfo, HVIO /*hvio*/) {
  NoteOutsideCall();
  if (pvioCursorInfo == nullptr) return ERROR_INVALID_PARAMETER;
  g_cursor = *pvioCursorInfo;
  NotifyCursor();
  return NO_ERROR;
}

APIRET VioGetCurType(VIOCURSORINFO* pvioCursorInfo, HVIO /*hvio*/) {
  if (pvioCursorInfo == nullptr) return ERROR_INVALID_PARAMETER;
  *pvioCursorInfo = g_cursor;
  return NO_ERROR;
}

// Teletype output at the cursor. The bell character sounds the alarm and
// changes nothing on the screen; CR and LF move the cursor; other characters
// keep the attribute of the cell they land on.
APIRET VioWrtTTY(const char* pch, USHORT cb, HVIO /*hvio*/) {
  NoteOutsideCall();
  if (pch == nullptr) return ERROR_INVALID_PARAMETER;
  for (USHORT i = 0; i < cb; ++i) {
    const char c = pch[i];
    if (c == '\a') {
      if (g_video != nullptr) g_video->Bell();
    } else if (c == '\r') {
      g_cursorColumn = 0;
    } else if (c == '\n') {
      g_cursorRow = std::min(g_cursorRow + 1, std::max(g_rows - 1, 0));
    } else if (g_cursorRow < g_rows && g_cursorColumn < g_columns) {
      Cell* cell = At(g_cursorRow, g_cursorColumn);
      cell->ch = static_cast<std::uint8_t>(c);
      if (g_video != nullptr) g_video->CellsChanged(g_cursorRow, g_cursorColumn, 1, cell);
      if (++g_cursorColumn >= g_columns) {
        g_cursorColumn = 0;
        g_cursorRow = std::min(g_cursorRow + 1, g_rows - 1);
      }
    }
  }
  NotifyCursor();
  return NO_ERROR;
}
