/*
 * Checks the console layer against a recorded screen and a scripted keyboard: window bounds,
 * clearing, cursor shape, key decoding and the bell. The fixture starts the console afresh for
 * each test, so every test begins with the full window and a visible cursor. Keys are queued first
 * and then read back through ReadKeyCode.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include "os2/scan_codes.h"
#include "tests/doubles/platform.h"

namespace {

class ConsoleTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The platform doubles must be in place before the console starts on them.
    PlatformTest::SetUp();
    ConsoleStart();
  }
};

TEST_F(ConsoleTest, StartsWithTheWholeScreenAndAnUnderlineCursor) {
  EXPECT_EQ(WindowLeft, 0);
  EXPECT_EQ(WindowTop, 0);
  EXPECT_EQ(WindowRight, 79);
  EXPECT_EQ(WindowBottom, 24);
  EXPECT_EQ(screen.cursor.attr, 0);
  EXPECT_EQ(screen.cursor.cEnd, 15);
  EXPECT_EQ(screen.cursor.yStart, 14);
}

TEST_F(ConsoleTest, SetWindowIgnoresWindowsOffTheScreenOrInsideOut) {
  // In order: left past right, top past bottom, a column past 80, a row past 25, and a column
  // below 1.
  struct {
    int l, t, r, b;
  } bad[] = {{5, 1, 4, 9}, {1, 5, 80, 4}, {1, 1, 81, 25}, {1, 1, 80, 26}, {0, 1, 80, 25}};
  for (const auto& w : bad) {
    SetWindow(static_cast<std::uint8_t>(w.l), static_cast<std::uint8_t>(w.t), static_cast<std::uint8_t>(w.r),
              static_cast<std::uint8_t>(w.b));
    EXPECT_EQ(WindowRight, 79);
    EXPECT_EQ(WindowBottom, 24);
  }
  // SetWindow counts from 1 but the stored bounds count from 0, so 2, 2, 79, 8 becomes 1, 1, 78,
  // 7. The cursor moves to the new top left corner.
  SetWindow(2, 2, 79, 8);
  EXPECT_EQ(WindowLeft, 1);
  EXPECT_EQ(WindowTop, 1);
  EXPECT_EQ(WindowRight, 78);
  EXPECT_EQ(WindowBottom, 7);
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowInTheTextAttribute) {
  WriteCells("XXXXXXXXXX", 10, 0, 0, 0x4E);
  // WriteCells takes its column and row from 0, while ScreenText and ScreenAttr count from 1: row
  // 1 here is read back as row 2.
  WriteCells("YYYYYYYYYY", 10, 0, 1, 0x4E);
  // One row, columns 3 to 5, so exactly three cells may change and column 6 must keep its old
  // attribute.
  SetWindow(3, 2, 5, 2);
  TextAttribute = 0x1F;
  ClearWindow();
  EXPECT_EQ(ScreenText(1, 1, 10), "XXXXXXXXXX");
  EXPECT_EQ(ScreenText(1, 2, 10), "YY   YYYYY");
  EXPECT_EQ(ScreenAttr(3, 2), 0x1F);
  EXPECT_EQ(ScreenAttr(6, 2), 0x4E);
}

TEST_F(ConsoleTest, HideAndRestoreCursorKeepTheShape) {
  HideCursor();
  EXPECT_EQ(screen.cursor.attr, VIO_CURSOR_HIDDEN);
  HideCursor();  // already hidden: the shape remembered stays the visible one
  RestoreCursor();
  EXPECT_NE(screen.cursor.attr, VIO_CURSOR_HIDDEN);
  EXPECT_EQ(screen.cursor.yStart, 14);
  EXPECT_EQ(screen.cursor.cEnd, 15);
}

constexpr BYTE kGrey = EXTENDED_KEY_PREFIX;
// Ctrl with the cursor block: codes of their own.
constexpr BYTE kCtrlLeft = 0x73;
constexpr BYTE kCtrlUp = 0x8D;
constexpr BYTE kCtrlDelete = 0x93;

// The last field lists what successive ReadKeyCode calls must return for one key press.
struct KeyCase {
  const char* name;
  BYTE ch;
  BYTE scan;
  std::vector<std::uint8_t> codes;
};

TEST_F(ConsoleTest, ReadKeyCodeSplitsExtendedKeys) {
  // The prefix character turns into a leading 0 only when the scan code is one of the accepted
  // cursor keys. With another scan code it is an ordinary character and comes back alone, with no
  // second code.
  const KeyCase cases[] = {
      {"letter", 'a', SCAN_HOME_ROW, {'a'}},
      {"Alt-X", 0, SCAN_ALT_X, {0, SCAN_ALT_X}},
      {"grey Right", kGrey, SCAN_RIGHT, {0, SCAN_RIGHT}},
      {"grey Left", kGrey, SCAN_LEFT, {0, SCAN_LEFT}},
      {"grey Up", kGrey, SCAN_UP, {0, SCAN_UP}},
      {"grey Home", kGrey, SCAN_HOME, {0, SCAN_HOME}},
      {"grey Del", kGrey, SCAN_DELETE, {0, SCAN_DELETE}},
      {"Ctrl-grey-Left", kGrey, kCtrlLeft, {0, kCtrlLeft}},
      {"Ctrl-grey-Up", kGrey, kCtrlUp, {0, kCtrlUp}},
      {"Ctrl-grey-Del", kGrey, kCtrlDelete, {kGrey}},
      {"alpha character", kGrey, SCAN_HOME_ROW, {kGrey}},
      {"grey pad 5 is no cursor key", kGrey, SCAN_PAD_5, {kGrey}},
      {"Alt-Right", 0, SCAN_ALT_RIGHT, {0, SCAN_ALT_RIGHT}},
  };
  for (const KeyCase& c : cases) {
    KBDKEYINFO k{};
    k.chChar = c.ch;
    k.chScan = c.scan;
    keyboard.Press(0, k);
    std::vector<std::uint8_t> got;
    got.push_back(ReadKeyCode());
    // A first code of 0 promises a second one. KeyWaiting must report it even though the key press
    // itself has already been read, and must be false once it is fetched.
    if (got[0] == 0) {
      EXPECT_TRUE(KeyWaiting()) << c.name;
      got.push_back(ReadKeyCode());
    }
    EXPECT_EQ(got, c.codes) << c.name;
    EXPECT_FALSE(KeyWaiting()) << c.name;
  }
}

TEST_F(ConsoleTest, KeyWaitingConsumesNothing) {
  EXPECT_FALSE(KeyWaiting());
  keyboard.Press(0, keys::Char('q'));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 'q');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, AltKeyDownFollowsTheShiftState) {
  keyboard.Press(0, keys::Space(true));
  EXPECT_EQ(ReadKeyCode(), ' ');
  EXPECT_TRUE(AltKeyDown());
  keyboard.Press(0, keys::Space(false));
  EXPECT_EQ(ReadKeyCode(), ' ');
  EXPECT_FALSE(AltKeyDown());
}

TEST_F(ConsoleTest, ConsoleWriteOfTheBellChangesNoCell) {
  WriteCells("abc", 3, 0, 0, 0x07);
  // The count is taken after the text is written, so the difference shows only what the bell does.
  const long before = screen.cellsWritten;
  ConsoleWrite("\a");
  EXPECT_EQ(screen.bells, 1);
  EXPECT_EQ(screen.cellsWritten, before);
  EXPECT_EQ(ScreenText(1, 1, 3), "abc");
}

}  // namespace
