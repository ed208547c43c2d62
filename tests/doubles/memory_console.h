// The console in memory: the screen is the logical buffer of the Vio calls,
// the keyboard a script of keys due at clock times.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "host/console/player_wake.h"
#include "os2/backends.h"
#include "tests/doubles/runaway.h"
#include "tests/doubles/virtual_clock.h"

class MemoryScreen : public os2::VideoBackend {
 public:
  MemoryScreen(int columns, int rows) : columns_(columns), rows_(rows) {}
  void Size(int& columns, int& rows) override {
    columns = columns_;
    rows = rows_;
  }
  void CellsChanged(int, int, int count, const os2::Cell*) override { cellsWritten += count; }
  void CursorChanged(int row, int column, const VIOCURSORINFO& shape) override {
    cursorRow = row;
    cursorColumn = column;
    cursor = shape;
  }
  void Bell() override { ++bells; }
  void Flush() override { ++flushes; }
  void TextOver(int row, int, int, const std::string& utf8, std::uint8_t, std::uint8_t) override {
    if (utf8.empty()) {
      over.erase(row);
    } else {
      over[row] = utf8;
    }
  }

  int bells = 0;
  int flushes = 0;
  long cellsWritten = 0;
  std::map<int, std::string> over;  // the text shown over each row's cells
  int cursorRow = 0;
  int cursorColumn = 0;
  VIOCURSORINFO cursor{};

 private:
  int columns_;
  int rows_;
};

// Reading the logical screen; columns and rows 1-based and absolute.
std::string ScreenText(int column, int row, int length);
std::uint8_t ScreenAttr(int column, int row);
std::uint8_t ScreenChar(int column, int row);
// A whole row with trailing blanks removed.
std::string ScreenRow(int row);

struct ScriptKey {
  std::uint64_t atMs;
  KBDKEYINFO key;
};

namespace keys {
// A character key with the scan code of its place on a PC keyboard (0 for a
// character that has none there).
KBDKEYINFO Char(char c);
KBDKEYINFO Char(char c, std::uint8_t scan);
KBDKEYINFO Extended(std::uint8_t scan, bool alt = false);
KBDKEYINFO Cursor(std::uint8_t scan);
KBDKEYINFO AltX();
KBDKEYINFO Right();
KBDKEYINFO Left();
KBDKEYINFO Up();
KBDKEYINFO Down();
KBDKEYINFO AltRight();
KBDKEYINFO AltLeft();
KBDKEYINFO Space(bool alt = false);
}  // namespace keys

class ScriptKeyboard : public os2::KeyboardBackend {
 public:
  explicit ScriptKeyboard(VirtualClock& clock) : clock_(clock) {}
  void Press(std::uint64_t atMs, KBDKEYINFO key) { script_.push_back(ScriptKey{atMs, key}); }
  // After this clock time with the script used up, the test fails and the
  // program is sent Alt-X, so that it never runs on for ever.
  void SetDeadline(std::uint64_t ms) { deadline_ = ms; }
  // From now on every key is Alt-X, whatever the script holds; a program that
  // has read a thousand of them and still runs is stopped with a message.
  void EndProgram();

  bool Peek(KBDKEYINFO& key) override;
  bool Read(KBDKEYINFO& key, bool wait) override;
  USHORT ShiftState() override { return shift_; }

  // Where other threads leave keys to type, as on the real terminal: a
  // group is taken when the program sleeps (TakeQueued, from the clock) or
  // waits for a key, and typed before the script's keys then due.
  host::PlayerWake& Waker() { return wake_; }
  void TakeQueued();

  std::size_t left() const { return script_.size(); }
  int dryReads() const { return dry_; }
  void set_shift(USHORT shift) { forcedShift_ = shift; }

 private:
  bool Due() const { return ending_ || (!script_.empty() && script_.front().atMs <= clock_.NowMs()); }
  void RunDry();
  // Every call notes the time: many calls without the clock moving fail the
  // test and end the program.
  void Watch();
  KBDKEYINFO Front();

  VirtualClock& clock_;
  host::PlayerWake wake_;
  std::deque<KBDKEYINFO> typed_;  // taken from wake_, not yet read
  std::deque<ScriptKey> script_;
  std::uint64_t deadline_ = 3'600'000;
  USHORT shift_ = 0;
  USHORT forcedShift_ = 0;
  int dry_ = 0;
  bool ending_ = false;
  int endingKeys_ = 0;
  StallWatch stall_;
};
