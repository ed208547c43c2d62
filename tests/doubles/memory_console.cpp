#include "tests/doubles/memory_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

std::string ScreenText(int column, int row, int length) {
  std::string cells(static_cast<std::size_t>(length) * 2, '\0');
  USHORT bytes = static_cast<USHORT>(cells.size());
  if (VioReadCellStr(cells.data(), &bytes, static_cast<USHORT>(row - 1), static_cast<USHORT>(column - 1), 0) != 0)
    return {};
  std::string text;
  for (USHORT i = 0; i < bytes; i += 2) text.push_back(cells[i]);
  return text;
}

std::uint8_t ScreenAttr(int column, int row) {
  char cell[2] = {};
  USHORT bytes = 2;
  VioReadCellStr(cell, &bytes, static_cast<USHORT>(row - 1), static_cast<USHORT>(column - 1), 0);
  return static_cast<std::uint8_t>(cell[1]);
}

std::uint8_t ScreenChar(int column, int row) {
  char cell[2] = {};
  USHORT bytes = 2;
  VioReadCellStr(cell, &bytes, static_cast<USHORT>(row - 1), static_cast<USHORT>(column - 1), 0);
  return static_cast<std::uint8_t>(cell[0]);
}

std::string ScreenRow(int row) {
  int columns = 0;
  int rows = 0;
  os2::VideoBuffer(columns, rows);
  std::string text = ScreenText(1, row, columns);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace keys {
KBDKEYINFO Char(char c, std::uint8_t scan) {
  KBDKEYINFO k{};
  k.chChar = static_cast<BYTE>(c);
  k.chScan = scan;
  return k;
}
KBDKEYINFO Extended(std::uint8_t scan, bool alt) {
  KBDKEYINFO k{};
  k.chScan = scan;
  k.fsState = alt ? KBDSTF_ALT : 0;
  return k;
}
KBDKEYINFO Cursor(std::uint8_t scan) {
  KBDKEYINFO k{};
  k.chChar = 0xE0;
  k.chScan = scan;
  return k;
}
KBDKEYINFO AltX() { return Extended(0x2D, true); }
KBDKEYINFO Right() { return Cursor(0x4D); }
KBDKEYINFO Left() { return Cursor(0x4B); }
KBDKEYINFO Up() { return Cursor(0x48); }
KBDKEYINFO Down() { return Cursor(0x50); }
KBDKEYINFO AltRight() { return Extended(0x9D, true); }
KBDKEYINFO AltLeft() { return Extended(0x9B, true); }
KBDKEYINFO Space(bool alt) {
  KBDKEYINFO k = Char(' ', 0x39);
  k.fsState = alt ? KBDSTF_ALT : 0;
  return k;
}
}  // namespace keys

void ScriptKeyboard::RunDry() {
  ++dry_;
  if (dry_ == 1) ADD_FAILURE() << "the key script ran dry at " << clock_.NowMs() << " ms";
  if (dry_ > 1000) std::abort();  // the program does not end even on Alt-X
  script_.push_back(ScriptKey{clock_.NowMs(), keys::AltX()});
}

bool ScriptKeyboard::Peek(KBDKEYINFO& key) {
  if (script_.empty() && clock_.NowMs() > deadline_) RunDry();
  if (!Due()) return false;
  key = script_.front().key;
  return true;
}

bool ScriptKeyboard::Read(KBDKEYINFO& key, bool wait) {
  if (!Due()) {
    if (!wait) return false;
    if (script_.empty()) RunDry();
    clock_.AdvanceTo(script_.front().atMs);
  }
  key = script_.front().key;
  script_.pop_front();
  shift_ = static_cast<USHORT>(key.fsState | forcedShift_);
  return true;
}
