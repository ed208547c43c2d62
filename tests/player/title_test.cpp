/*
 * Checks the title screen cell by cell, then runs the whole player up to its wait screen. The
 * drawing tests set up the console and compare frame, texts, colours and window limits with what
 * the screen width demands. The player tests plant an Alt-X on the test clock before calling
 * RunPlayer, because that key is what makes it return; anything to be seen during the run is
 * sampled by a clock callback at an earlier time.
 */
#include <gtest/gtest.h>

#include "player/drive_in_use.h"
#include "player/program.h"
#include "player/title_screen.h"
#include "screen/console.h"
#include "screen/helpers.h"
#include "tests/doubles/platform.h"
#include "tests/doubles/screen_layout.h"

namespace {

class TitleTest : public PlatformTest {
 protected:
  // The console and screen come first, since the title is drawn to the screen's size.
  void Start() {
    ConsoleStart();
    InitScreen();
    DrawTitleScreen();
  }
  // The frame is nine rows high, and both texts keep their distance from the right edge, so the
  // width fixes each position.
  void ExpectBox(int width) {
    EXPECT_EQ(ScreenChar(1, 1), 0xDA);
    EXPECT_EQ(ScreenChar(width, 1), 0xBF);
    EXPECT_EQ(ScreenChar(1, 9), 0xC0);
    EXPECT_EQ(ScreenChar(width, 9), 0xD9);
    for (int col = 2; col < width; ++col) {
      EXPECT_EQ(ScreenChar(col, 1), 0xC4);
      EXPECT_EQ(ScreenChar(col, 9), 0xC4);
    }
    for (int row = 1; row <= 9; ++row) {
      for (int col = 1; col <= width; ++col) {
        const bool title = row == 2 && col >= width - 20 && col <= width - 2;
        const bool contact = row == 3 && col >= width - 11 && col <= width - 2;
        EXPECT_EQ(ScreenAttr(col, row), title || contact ? 0x1A : 0x1F) << col << "," << row;
      }
    }
    for (int row = 2; row <= 8; ++row) {
      EXPECT_EQ(ScreenChar(1, row), 0xB3);
      EXPECT_EQ(ScreenChar(width, row), 0xB3);
    }
    EXPECT_EQ(ScreenText(width - 20, 2, 19), "Zembrovalithquarnex");
    EXPECT_EQ(ScreenText(width - 11, 3, 10), ContactLine);
    EXPECT_EQ(ScreenChar(width - 1, 2), ' ');
    EXPECT_EQ(ScreenText(2, 4, width - 2), std::string(static_cast<std::size_t>(width - 2), ' '));
    int columns = 0, rows = 0;
    os2::VideoBuffer(columns, rows);
    for (int row = 10; row <= rows; ++row) {
      EXPECT_EQ(ScreenRow(row), "");
      EXPECT_EQ(ScreenAttr(1, row), 0x07);
      EXPECT_EQ(ScreenAttr(width, row), 0x07);
    }
    // Counted from zero, these limits are the inside of the frame: at width 80, columns 2 to 79
    // and rows 2 to 8.
    EXPECT_EQ(WindowLeft, 1);
    EXPECT_EQ(WindowTop, 1);
    EXPECT_EQ(WindowRight, width - 2);
    EXPECT_EQ(WindowBottom, 7);
    EXPECT_EQ(TextAttribute, 0x17);
  }
};

TEST_F(TitleTest, BoxOnAnEightyByTwentyFiveScreen) {
  Start();
  ExpectBox(80);
  EXPECT_EQ(TextAt(layout::Title), "Zembrovalithquarnex");
  EXPECT_EQ(TextAt(layout::Contact), ContactLine);
}

TEST_F(TitleTest, BoxOnAWiderScreen) {
  // Must come before Start, which draws for the screen it finds.
  Install(132, 43);
  Start();
  ExpectBox(132);
}

TEST_F(TitleTest, SecondDrawWipesTheBox) {
  Start();
  // Leaves texts in colours that ExpectBox accepts nowhere, so a partial redraw would show.
  WriteStrAt(1, 1, "CddbId    : 0c01cf02", 0x1E);
  WriteStrAbs(1, 20, "stray", 0x4F);
  DrawTitleScreen();
  ExpectBox(80);
}

TEST_F(TitleTest, AltXOnTheWaitScreenEndsWithTheCursorBack) {
  keyboard.Press(100, keys::AltX());
  EXPECT_EQ(RunPlayer(), 0);
  EXPECT_NE(screen.cursor.attr, VIO_CURSOR_HIDDEN);
  EXPECT_EQ(TextAt(layout::Title), "Zembrovalithquarnex") << "the box stays on the screen";
  EXPECT_EQ(os2::OpenHandleCount(), 0);
}

TEST_F(TitleTest, CursorIsHiddenWhileRunning) {
  bool hiddenDuringRun = false;
  // Sampled at 50 ms, before the key at 100 ms, because the cursor is back once RunPlayer returns.
  clock.At(50, [&] { hiddenDuringRun = screen.cursor.attr == VIO_CURSOR_HIDDEN; });
  keyboard.Press(100, keys::AltX());
  RunPlayer();
  EXPECT_TRUE(hiddenDuringRun);
}

TEST_F(TitleTest, DriveLetterFromTheFirstArgument) {
  // The first character of the first argument counts, with its case kept; without arguments the
  // letter is J.
  const struct {
    std::vector<std::string> args;
    char letter;
    bool asked;  // whether the drive table is asked for the letter
  } cases[] = {
      {{}, 'J', true}, {{"d:"}, 'd', true}, {{"cdrom"}, 'c', true}, {{"K", "L"}, 'K', true}, {{"7"}, '7', false}};
  for (const auto& c : cases) {
    drive.lettersAsked.clear();
    std::string message;
    // Times are relative to now, as the clock runs on from case to case. The message is read 30 ms
    // before the key ends the run.
    clock.At(clock.NowMs() + 10, [&] { message = TextAt(layout::WaitMessage); });
    keyboard.Press(clock.NowMs() + 40, keys::AltX());
    EXPECT_EQ(RunPlayer(c.args), 0);
    EXPECT_EQ(DriveLetter, c.letter);
    if (c.asked) {
      ASSERT_FALSE(drive.lettersAsked.empty());
      EXPECT_EQ(drive.lettersAsked.front(), c.letter);
    } else {
      EXPECT_TRUE(drive.lettersAsked.empty()) << c.letter << " names no drive";
    }
    EXPECT_EQ(message, std::string("no audio CD in drive ") + c.letter);
  }
}

}  // namespace
