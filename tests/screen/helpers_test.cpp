/*
 * Checks the text and frame helpers by reading back the in-memory screen. Three things are
 * compared: characters, attributes and the number of cells written. That count covers changed
 * cells only, so tests that rely on it for marked text first fill the row with a character the
 * text lacks. The marker and frame tests are parameterized, each case giving the input and the
 * exact cells expected.
 */
#include "screen/helpers.h"

#include <gtest/gtest.h>

#include "player/disc_wait.h"
#include "screen/console.h"
#include "tests/doubles/platform.h"

namespace {

class HelpersTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ConsoleStart();
    // InitScreen takes its size from the current window, so it must follow ConsoleStart and come
    // before a test narrows the window.
    InitScreen();
    // Cells without a highlight are expected in this attribute.
    TextAttribute = 0x17;
  }
  // The backend hears of changed cells only: a row filled with a character
  // the texts do not use makes every cell written a changed one.
  void Fill(int row) { WriteStrAbs(1, static_cast<std::uint8_t>(row), std::string(80, '\xB0'), 0x4F); }
};

TEST_F(HelpersTest, InitScreenTakesTheWholeWindow) {
  EXPECT_EQ(ScreenWidth, 80);
  EXPECT_EQ(ScreenHeight, 25);
}

TEST_F(HelpersTest, WriteStrAtCountsFromTheWindowInForce) {
  // The window's corner is screen cell 2, 2, so WriteStrAt at 1, 1 lands there and leaves the
  // screen's own corner blank. WriteStrAbs ignores the window.
  SetWindow(2, 2, 79, 8);
  WriteStrAt(1, 1, "ab", 0x1E);
  EXPECT_EQ(ScreenText(2, 2, 2), "ab");
  EXPECT_EQ(ScreenAttr(2, 2), 0x1E);
  EXPECT_EQ(ScreenText(1, 1, 1), " ");
  WriteStrAbs(5, 10, "xyz", 0x4F);
  EXPECT_EQ(ScreenText(5, 10, 3), "xyz");
  EXPECT_EQ(ScreenAttr(7, 10), 0x4F);
}

TEST_F(HelpersTest, EmptyStringWritesNothing) {
  const long before = screen.cellsWritten;
  WriteStrAbs(1, 1, "", 0x1F);
  WriteHighlighted(1, 1, "", 0x1B);
  EXPECT_EQ(screen.cellsWritten, before);
}

TEST_F(HelpersTest, RepeatChar) {
  EXPECT_EQ(RepeatChar('x', 0), "");
  EXPECT_EQ(RepeatChar(' ', 78), std::string(78, ' '));
  EXPECT_EQ(RepeatChar('\xFE', 255).size(), 255u);
}

struct MarkerCase {
  std::string text;
  std::string shown;      // the cells written, in order
  std::string highlight;  // 'h' where a cell is highlighted, '.' where it is not
};

class WriteHighlightedTest : public HelpersTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(WriteHighlightedTest, ShowsMarkedCharactersHighlighted) {
  const MarkerCase& c = GetParam();
  SetWindow(2, 2, 79, 8);
  Fill(4);
  // Taken after the fill, so the difference is the marked text alone and a marker that took up a
  // cell would show.
  const long before = screen.cellsWritten;
  WriteHighlighted(1, 3, c.text, 0x1B);
  EXPECT_EQ(screen.cellsWritten - before, static_cast<long>(c.shown.size()));
  EXPECT_EQ(ScreenText(2, 4, static_cast<int>(c.shown.size())), c.shown);
  for (std::size_t i = 0; i < c.shown.size(); ++i) {
    EXPECT_EQ(ScreenAttr(static_cast<int>(2 + i), 4), c.highlight[i] == 'h' ? 0x1B : 0x17) << "cell " << i;
  }
}

// Text is read from left to right: a caret highlights the character before it and vanishes. A
// caret with nothing left to mark is printed plain. In "a^^b" the first caret is used up by the a,
// so the second is shown as itself; in "^^" the second one highlights the first.
INSTANTIATE_TEST_SUITE_P(Markers, WriteHighlightedTest,
                         ::testing::Values(MarkerCase{"E^ eject", "E eject", "h......"}, MarkerCase{"a^", "a", "h"},
                                           MarkerCase{"^", "^", "."}, MarkerCase{"^a", "^a", ".."},
                                           MarkerCase{"^^", "^", "h"}, MarkerCase{"a^^b", "a^b", "h.."},
                                           MarkerCase{"ab", "ab", ".."}));

TEST_F(HelpersTest, KeyHelpLinesTakeTheirWidths) {
  SetWindow(2, 2, 79, 8);
  ASSERT_EQ(KeyHelp[0].size(), 88u);
  ASSERT_EQ(KeyHelp[1].size(), 76u);
  // The window starts at screen row 2, so its rows 6 and 7 are screen rows 7 and 8.
  Fill(7);
  Fill(8);
  const long before = screen.cellsWritten;
  WriteHighlighted(1, 6, KeyHelp[0], 0x1B);
  // Of the 88 characters, 16 are markers that take no cell, which leaves 72. The second line has
  // 76 with 16 markers, hence 60 cells and 16 highlighted ones.
  EXPECT_EQ(screen.cellsWritten - before, 72);
  WriteHighlighted(1, 7, KeyHelp[1], 0x1B);
  EXPECT_EQ(screen.cellsWritten - before, 72 + 60);
  EXPECT_EQ(ScreenText(2, 7, 26), "<- -> last/next track, \x19\x18 ");
  EXPECT_EQ(ScreenText(2, 8, 60), "xx NumPad play track xx, E eject disc, Alt-> <- 15sec ff/rew");
  int highlighted = 0;
  for (int col = 2; col < 2 + 60; ++col) highlighted += ScreenAttr(col, 8) == 0x1B ? 1 : 0;
  EXPECT_EQ(highlighted, 16);
  EXPECT_EQ(ScreenAttr(2, 8), 0x1B);  // x
  EXPECT_EQ(ScreenAttr(4, 8), 0x17);  // space
  EXPECT_EQ(ScreenAttr(5, 8), 0x1B);  // N
}

struct FrameStyle {
  int style;
  std::string chars;  // tl tr bl br h v
};

class DrawFrameTest : public HelpersTest, public ::testing::WithParamInterface<FrameStyle> {};

TEST_P(DrawFrameTest, DrawsEdgesAndCornersOnly) {
  const FrameStyle& f = GetParam();
  TextAttribute = 0x1F;
  // Written before the frame, in another attribute, so that a frame that filled its interior would
  // be noticed.
  WriteStrAbs(5, 5, "inside", 0x07);
  DrawFrame(f.style, 1, 1, 80, 9);
  // The cast keeps bytes above 0x7F from turning negative where char is signed, which would break
  // the comparison with ScreenChar.
  auto c = [&](int i) { return static_cast<std::uint8_t>(f.chars[static_cast<std::size_t>(i)]); };
  EXPECT_EQ(ScreenChar(1, 1), c(0));
  EXPECT_EQ(ScreenChar(80, 1), c(1));
  EXPECT_EQ(ScreenChar(1, 9), c(2));
  EXPECT_EQ(ScreenChar(80, 9), c(3));
  for (int col = 2; col <= 79; ++col) {
    EXPECT_EQ(ScreenChar(col, 1), c(4));
    EXPECT_EQ(ScreenChar(col, 9), c(4));
  }
  for (int row = 2; row <= 8; ++row) {
    EXPECT_EQ(ScreenChar(1, row), c(5));
    EXPECT_EQ(ScreenChar(80, row), c(5));
    EXPECT_EQ(ScreenAttr(1, row), 0x1F);
  }
  EXPECT_EQ(ScreenText(5, 5, 6), "inside");
  EXPECT_EQ(ScreenAttr(5, 5), 0x07);
  EXPECT_EQ(ScreenChar(1, 10), ' ');
}

// Styles 1 and 2 share the horizontal edge character, as do 3 and 4; the vertical one is shared by
// 1 and 4, and by 2 and 3.
INSTANTIATE_TEST_SUITE_P(Styles, DrawFrameTest,
                         ::testing::Values(FrameStyle{1, "\xDA\xBF\xC0\xD9\xC4\xB3"},
                                           FrameStyle{2, "\xD6\xB7\xD3\xBD\xC4\xBA"},
                                           FrameStyle{3, "\xC9\xBB\xC8\xBC\xCD\xBA"},
                                           FrameStyle{4, "\xD5\xB8\xD4\xBE\xCD\xB3"}));

// An edge has right - left - 1 cells: columns 10 to 11 give none, columns 20 to 25 give four. The
// same holds for rows, so a length of zero must draw nothing between the corners.
TEST_F(HelpersTest, NarrowAndFlatFramesHaveOnlyCorners) {
  TextAttribute = 0x1F;
  DrawFrame(1, 10, 10, 11, 14);  // no horizontal edge cells
  EXPECT_EQ(ScreenText(10, 10, 2), "\xDA\xBF");
  EXPECT_EQ(ScreenText(10, 14, 2), "\xC0\xD9");
  EXPECT_EQ(ScreenChar(10, 12), 0xB3);
  DrawFrame(1, 20, 20, 25, 21);  // no vertical edge cells
  EXPECT_EQ(ScreenText(20, 20, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScreenText(20, 21, 6), "\xC0\xC4\xC4\xC4\xC4\xD9");
}

}  // namespace
