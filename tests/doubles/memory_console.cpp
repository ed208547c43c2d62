/*
 * Reads cells back from the logical screen through the Vio calls and plays a keyboard whose keys
 * come due by the virtual clock. Keys taken from other threads wait in one queue and scripted keys
 * in another; a peek looks at the front and a read removes it. Once the ending flag is set, both
 * queues are passed over and Alt-X is given instead. Peeks and reads both first pass the stall
 * guard, which can set that flag or abort.
 */
#include "tests/doubles/memory_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "os2/scan_codes.h"

namespace {

// Where a character sits on a PC keyboard, by the rows of its main block.
std::uint8_t ScanCodeOf(char c) {
  // A capital shares its small letter's key; a shifted sign such as '!' is in no row and gets 0.
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == ' ') return SCAN_SPACE;
  // Each string lists its keys in scan code order, so 'e', at index 2, gives SCAN_TOP_ROW + 2.
  const struct {
    const char* keys;
    std::uint8_t first;
  } rows[] = {{"1234567890-=", SCAN_DIGIT_ROW},
              {"qwertyuiop[]", SCAN_TOP_ROW},
              {"asdfghjkl;'`", SCAN_HOME_ROW},
              {"\\zxcvbnm,./", SCAN_BOTTOM_ROW}};
  for (const auto& row : rows) {
    for (int i = 0; row.keys[i] != '\0'; ++i)
      if (row.keys[i] == c) return static_cast<std::uint8_t>(row.first + i);
  }
  return 0;
}

}  // namespace

std::string ScreenText(int column, int row, int length) {
  // A cell is two bytes, character then attribute, so 5 cells need 10 bytes and the loop below
  // steps by 2.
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
KBDKEYINFO Char(char c) { return Char(c, ScanCodeOf(c)); }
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
// Unlike Extended, which leaves the character 0, this sets the prefix character.
KBDKEYINFO Cursor(std::uint8_t scan) {
  KBDKEYINFO k{};
  k.chChar = EXTENDED_KEY_PREFIX;
  k.chScan = scan;
  return k;
}
KBDKEYINFO AltX() { return Extended(SCAN_ALT_X, true); }
KBDKEYINFO Right() { return Cursor(SCAN_RIGHT); }
KBDKEYINFO Left() { return Cursor(SCAN_LEFT); }
KBDKEYINFO Up() { return Cursor(SCAN_UP); }
KBDKEYINFO Down() { return Cursor(SCAN_DOWN); }
KBDKEYINFO AltRight() { return Extended(SCAN_ALT_RIGHT, true); }
KBDKEYINFO AltLeft() { return Extended(SCAN_ALT_LEFT, true); }
KBDKEYINFO Space(bool alt) {
  KBDKEYINFO k = Char(' ');
  k.fsState = alt ? KBDSTF_ALT : 0;
  return k;
}
}  // namespace keys

void ScriptKeyboard::EndProgram() { ending_ = true; }

void ScriptKeyboard::RunDry() {
  ++dry_;
  // Only the first dry run is reported, and not when the program is already being ended for
  // another reason.
  if (dry_ == 1 && !ending_) ADD_FAILURE() << "the key script ran dry at " << clock_.NowMs() << " ms";
  EndProgram();
}

void ScriptKeyboard::Watch() {
  switch (stall_.Note(clock_.NowMs())) {
    case StallWatch::Verdict::Fine:
      return;
    case StallWatch::Verdict::Stalled:
      ADD_FAILURE() << "the program asked the keyboard " << stall_.limit() << " times at " << clock_.NowMs()
                    << " ms without the clock moving: a loop that never sleeps";
      EndProgram();
      return;
    case StallWatch::Verdict::StillStalled:
      AbortRunaway("the program still asks the keyboard at " + std::to_string(clock_.NowMs()) +
                   " ms without the clock moving, Alt-X or not");
  }
}

// Needs a key that is due, as front() of an empty script is undefined. Only reads count towards
// the limit: the 1001st Alt-X aborts.
KBDKEYINFO ScriptKeyboard::Front() {
  if (!ending_) return script_.front().key;
  if (++endingKeys_ > 1000) AbortRunaway("the program does not end on Alt-X");
  return keys::AltX();
}

void ScriptKeyboard::TakeQueued() { wake_.TakeKeys(typed_, 64, ending_); }

bool ScriptKeyboard::Peek(KBDKEYINFO& key) {
  Watch();
  if (!typed_.empty() && !ending_) {
    key = typed_.front();
    return true;
  }
  // RunDry sets the ending flag, so Due() then holds and this same peek already shows Alt-X.
  if (script_.empty() && clock_.NowMs() > deadline_) RunDry();
  if (!Due()) return false;
  key = ending_ ? keys::AltX() : script_.front().key;
  return true;
}

bool ScriptKeyboard::Read(KBDKEYINFO& key, bool wait) {
  Watch();
  // The queue is refilled only when the read would otherwise have to wait.
  if (typed_.empty() && wait && !Due()) TakeQueued();
  if (!typed_.empty() && !ending_) {
    key = typed_.front();
    typed_.pop_front();
    shift_ = static_cast<USHORT>(key.fsState | forcedShift_);
    return true;
  }
  if (!Due()) {
    if (!wait) return false;
    if (script_.empty()) RunDry();
    // A waiting read moves the clock instead of blocking: at 100 ms with a key at 250, it goes to
    // 250. After RunDry there is no front key to wait for.
    if (!ending_) clock_.AdvanceTo(script_.front().atMs);
  }
  key = Front();
  if (!ending_) script_.pop_front();
  // The shift state follows the last key read; a peek leaves it alone.
  shift_ = static_cast<USHORT>(key.fsState | forcedShift_);
  return true;
}
