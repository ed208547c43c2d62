/*
 * Puts a text window and a byte-wise keyboard on top of the OS/2 VIO and KBD calls. The window
 * edges are kept as 0-based, inclusive screen cells, while SetWindow takes them 1-based.
 * ConsoleWrite moves the cursor within that window, whereas WriteCells takes plain screen cells
 * and ignores it. The screen size has to be taken by ConsoleStart or ConsoleResized before
 * SetWindow, which refuses every window while the size is still 0.
 */
#include "screen/console.h"

#include "os2/os2.h"
#include "os2/scan_codes.h"

std::uint8_t WindowLeft = 0;
std::uint8_t WindowTop = 0;
std::uint8_t WindowRight = 0;
std::uint8_t WindowBottom = 0;
std::uint8_t TextAttribute = 0x07;

namespace {

constexpr HVIO kVio = 0;
constexpr HKBD kKbd = 0;

std::uint8_t g_columns = 0;
std::uint8_t g_rows = 0;
bool g_cursorHidden = false;
VIOCURSORINFO g_savedCursor{};
// The second half of an extended key, returned by the next ReadKeyCode.
bool g_scanPending = false;
std::uint8_t g_pendingScan = 0;

// Extended keys that arrive with the character 0xE0: the cursor block, also
// with Ctrl.
bool IsE0CursorKey(std::uint8_t scan) {
  return (scan >= SCAN_HOME && scan <= SCAN_PAGE_UP) || scan == SCAN_LEFT || scan == SCAN_RIGHT ||
         (scan >= SCAN_END && scan <= SCAN_DELETE) || (scan >= SCAN_CTRL_LEFT && scan <= SCAN_CTRL_HOME) ||
         scan == SCAN_CTRL_PAGE_UP || scan == SCAN_CTRL_UP || scan == SCAN_CTRL_DOWN;
}

void CursorToWindowOrigin() { VioSetCurPos(WindowTop, WindowLeft, kVio); }

// The screen's size from the video mode, and the window the whole screen.
VIOMODEINFO TakeScreenSize() {
  VIOMODEINFO mode{};
  // The call reads cb to learn how much of the structure it may fill, so it is set first.
  mode.cb = sizeof mode;
  VioGetMode(&mode, kVio);
  g_columns = static_cast<std::uint8_t>(mode.col);
  g_rows = static_cast<std::uint8_t>(mode.row);
  WindowLeft = 0;
  WindowTop = 0;
  WindowRight = static_cast<std::uint8_t>(g_columns - 1);
  WindowBottom = static_cast<std::uint8_t>(g_rows - 1);
  return mode;
}

}  // namespace

void ConsoleStart() {
  const VIOMODEINFO mode = TakeScreenSize();
  g_cursorHidden = false;
  g_scanPending = false;
  // Underline cursor: the cell's two bottom scan lines.
  const int cellHeight = mode.row != 0 && mode.vres != 0 ? mode.vres / mode.row : 16;
  VIOCURSORINFO underline{static_cast<USHORT>(cellHeight - 2), static_cast<USHORT>(cellHeight - 1), 1, 0};
  VioSetCurType(&underline, kVio);
}

// Leaves the saved cursor and a pending scan code alone, unlike ConsoleStart, so a resize cannot
// split an extended key.
void ConsoleResized() { TakeScreenSize(); }

// A window that is empty, inverted or larger than the screen is ignored and the old one stays. For
// example, (2, 2, 79, 8) is stored as columns 1 to 78 and rows 1 to 7.
void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
  if (left == 0 || top == 0) return;
  if (left > right || top > bottom || right > g_columns || bottom > g_rows) return;
  WindowLeft = static_cast<std::uint8_t>(left - 1);
  WindowTop = static_cast<std::uint8_t>(top - 1);
  WindowRight = static_cast<std::uint8_t>(right - 1);
  WindowBottom = static_cast<std::uint8_t>(bottom - 1);
  CursorToWindowOrigin();
}

void ClearWindow() {
  const BYTE blank[2] = {' ', TextAttribute};
  // Scrolling by the window's full height leaves nothing but blank cells in the current attribute.
  const USHORT height = static_cast<USHORT>(WindowBottom - WindowTop + 1);
  VioScrollUp(WindowTop, WindowLeft, WindowBottom, WindowRight, height, blank, kVio);
  CursorToWindowOrigin();
}

void WriteCells(const char* text, int count, int column, int row, std::uint8_t attribute) {
  if (count <= 0 || column < 0 || row < 0) return;
  const BYTE attr = attribute;
  VioWrtCharStrAtt(text, static_cast<USHORT>(count), static_cast<USHORT>(row), static_cast<USHORT>(column), &attr,
                   kVio);
}

void HideCursor() {
  VIOCURSORINFO info{};
  VioGetCurType(&info, kVio);
  // A cursor that is already hidden is not saved, or a second call would overwrite the visible
  // shape that RestoreCursor needs.
  if (info.attr == VIO_CURSOR_HIDDEN) return;
  g_savedCursor = info;
  info.attr = VIO_CURSOR_HIDDEN;
  VioSetCurType(&info, kVio);
  g_cursorHidden = true;
}

void RestoreCursor() {
  if (!g_cursorHidden) return;
  VioSetCurType(&g_savedCursor, kVio);
  g_cursorHidden = false;
}

bool KeyWaiting() {
  // The second half of an extended key has already left the keyboard queue, so a peek would miss
  // it.
  if (g_scanPending) return true;
  KBDKEYINFO key{};
  KbdPeek(&key, kKbd);
  return (key.fbStatus & KBDTRF_FINAL_CHAR_IN) != 0;
}

// Blocks until a key comes. An extended key takes two calls: 0 first, then its scan code.
std::uint8_t ReadKeyCode() {
  if (g_scanPending) {
    g_scanPending = false;
    return g_pendingScan;
  }
  KBDKEYINFO key{};
  KbdCharIn(&key, IO_WAIT, kKbd);
  // The prefix counts only together with a cursor-block scan code; otherwise it is returned as a
  // character.
  if (key.chChar == 0 || (key.chChar == EXTENDED_KEY_PREFIX && IsE0CursorKey(key.chScan))) {
    g_scanPending = true;
    g_pendingScan = key.chScan;
    return 0;
  }
  return key.chChar;
}

bool AltKeyDown() {
  KBDINFO info{};
  info.cb = sizeof info;
  KbdGetStatus(&info, kKbd);
  return (info.fsState & KBDSTF_ALT) != 0;
}

void ConsoleWrite(const std::string& text) {
  for (char c : text) {
    if (c == '\a') {
      // The bell goes out as terminal output, so it takes up no cell and leaves the position
      // alone.
      VioWrtTTY(&c, 1, kVio);
      continue;
    }
    USHORT row = 0;
    USHORT column = 0;
    VioGetCurPos(&row, &column, kVio);
    WriteCells(&c, 1, column, row, TextAttribute);
    // Advance within the window, to the next window row at its right edge.
    if (column < WindowRight) {
      ++column;
    } else {
      column = WindowLeft;
      // On the bottom row nothing scrolls: text continues from the left edge of that same row and
      // overwrites it.
      if (row < WindowBottom) ++row;
    }
    VioSetCurPos(row, column, kVio);
  }
}
