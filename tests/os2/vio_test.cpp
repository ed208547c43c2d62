/*
 * Checks the Vio calls from both ends: the cell buffer they write to and the video backend that is
 * told of changes. Writes are compared with the buffer, so a backend hears about differences and
 * not about repeated text. The Vio calls take row before column and count from zero, while the
 * ScreenText and ScreenAttr helpers take column before row and count from one. The last tests
 * cover DosSleep, which runs the idle hook, shows the screen and moves the test clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "os2/backends.h"
#include "os2/os2.h"
#include "tests/doubles/platform.h"

namespace {

using VioTest = PlatformTest;

// A video backend that keeps every span it is told of.
class SpanRecorder : public os2::VideoBackend {
 public:
  // Holds characters without colours, so a span sent for a colour change alone looks like the same
  // text sent again.
  struct Span {
    int row, column;
    std::string text;
    bool operator==(const Span&) const = default;
    // Lets GoogleTest print spans readably when a comparison fails.
    friend std::ostream& operator<<(std::ostream& os, const Span& s) {
      return os << "row " << s.row << " column " << s.column << " \"" << s.text << "\"";
    }
  };
  void Size(int& columns, int& rows) override {
    columns = 80;
    rows = 25;
  }
  void CellsChanged(int row, int column, int count, const os2::Cell* cells) override {
    Span span{row, column, {}};
    for (int i = 0; i < count; ++i) span.text += static_cast<char>(cells[i].ch);
    spans.push_back(span);
  }
  void CursorChanged(int, int, const VIOCURSORINFO&) override {}
  void Bell() override {}
  std::vector<Span> spans;
};

TEST_F(VioTest, OnlyChangedCellsReachTheBackend) {
  SpanRecorder recorder;
  // Installing a backend starts a blank buffer, which the first and last steps below rely on.
  os2::InstallVideo(&recorder);
  const BYTE grey = 0x07;
  const BYTE blue = 0x1F;
  // Each step is compared with the screen the one before it left, so their order matters. The text
  // starts at column 24 and its five time characters fill columns 36 to 40. From 00:23 to 01:20
  // columns 37 and 40 change, and the unchanged colon and 2 between them are sent along as one
  // span, "1:20".
  const struct {
    const char* text;
    USHORT column;
    const BYTE* attr;
    std::vector<SpanRecorder::Span> forwarded;
  } steps[] = {
      {"Track time: 00:01", 24, &blue, {{2, 24, "Track time: 00:01"}}},
      {"Track time: 00:01", 24, &blue, {}},  // the same again: nothing changed
      {"Track time: 00:02", 24, &blue, {{2, 40, "2"}}},
      {"Track time: 00:13", 24, &blue, {{2, 39, "13"}}},
      {"Track time: 00:23", 24, &blue, {{2, 39, "2"}}},
      {"Track time: 01:20", 24, &blue, {{2, 37, "1:20"}}},               // one span from the first change to the last
      {"Track time: 01:20", 24, &grey, {{2, 24, "Track time: 01:20"}}},  // a new colour is a change
      {"      ", 0, &grey, {}},                                          // blanks over the blank screen
  };
  for (const auto& step : steps) {
    recorder.spans.clear();
    EXPECT_EQ(VioWrtCharStrAtt(step.text, static_cast<USHORT>(std::strlen(step.text)), 2, step.column, step.attr, 0),
              NO_ERROR);
    EXPECT_EQ(recorder.spans, step.forwarded) << step.text;
  }
  // The recorder is a local object, so it has to be uninstalled before the test returns.
  os2::InstallVideo(nullptr);
}

TEST_F(VioTest, WritingTheSameStringTwiceForwardsItOnce) {
  const BYTE attr = 0x1E;
  const long before = screen.cellsWritten;
  VioWrtCharStrAtt("CddbId    : 11002e03", 20, 1, 1, &attr, 0);
  EXPECT_EQ(screen.cellsWritten, before + 20);
  VioWrtCharStrAtt("CddbId    : 11002e03", 20, 1, 1, &attr, 0);
  EXPECT_EQ(screen.cellsWritten, before + 20);
  // Row 1, column 1 of the Vio call is column 2, row 2 here.
  EXPECT_EQ(ScreenText(2, 2, 20), "CddbId    : 11002e03");
}

TEST_F(VioTest, ModeReportsTheScreenSize) {
  VIOMODEINFO mode{};
  ASSERT_EQ(VioGetMode(&mode, 0), NO_ERROR);
  EXPECT_EQ(mode.col, 80);
  EXPECT_EQ(mode.row, 25);
}

TEST_F(VioTest, WritesPastTheRowEndAreCutOffNotWrapped) {
  const BYTE attr = 0x1F;
  // From column 77 an 80-column row has room for three cells. The other three characters are
  // dropped, and the call still succeeds.
  EXPECT_EQ(VioWrtCharStrAtt("abcdef", 6, 0, 77, &attr, 0), NO_ERROR);
  EXPECT_EQ(ScreenText(78, 1, 3), "abc");
  EXPECT_EQ(ScreenText(1, 2, 3), "   ");
  // Row 25 and column 80 are the first positions outside the screen; a start out there is an
  // error, unlike a text that merely runs over.
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 25, 0, &attr, 0), ERROR_VIO_ROW);
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 0, 80, &attr, 0), ERROR_VIO_COL);
}

TEST_F(VioTest, ScrollUpMovesRowsAndFillsWithTheCell) {
  const BYTE attr = 0x07;
  VioWrtCharStrAtt("111", 3, 0, 0, &attr, 0);
  VioWrtCharStrAtt("222", 3, 1, 0, &attr, 0);
  VioWrtCharStrAtt("333", 3, 2, 0, &attr, 0);
  // The fill cell is a character followed by its attribute.
  const BYTE blank[2] = {'.', 0x1F};
  VioScrollUp(0, 0, 2, 2, 1, blank, 0);
  EXPECT_EQ(ScreenText(1, 1, 3), "222");
  EXPECT_EQ(ScreenText(1, 2, 3), "333");
  EXPECT_EQ(ScreenText(1, 3, 3), "...");
  EXPECT_EQ(ScreenAttr(1, 3), 0x1F);
  // Oversized limits and line count are cut to the screen, so this blanks all of it, down to the
  // last corner.
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0);
  EXPECT_EQ(ScreenText(80, 25, 1), ".");
}

TEST_F(VioTest, ClearsAreCountedWritesAreNot) {
  const std::uint32_t before = os2::VideoClears();
  const BYTE attr = 0x07;
  VioWrtCharStrAtt("111", 3, 0, 0, &attr, 0);
  EXPECT_EQ(os2::VideoClears(), before);
  const BYTE blank[2] = {' ', 0x07};
  // Scrolling a three-row area by three lines leaves nothing of it, and that counts as a clear.
  VioScrollUp(0, 0, 2, 2, 3, blank, 0);
  EXPECT_EQ(os2::VideoClears(), before + 1);
  os2::InstallVideo(&screen);
  EXPECT_EQ(os2::VideoClears(), before + 2) << "a new buffer is blank";
}

TEST_F(VioTest, BellThroughTtyOutput) {
  EXPECT_EQ(VioWrtTTY("\a", 1, 0), NO_ERROR);
  EXPECT_EQ(screen.bells, 1);
}

TEST_F(VioTest, SleepShowsTheScreenFirstAndAdvancesTheClock) {
  const int flushes = screen.flushes;
  DosSleep(32);
  EXPECT_EQ(screen.flushes, flushes + 1);
  // Exactly 32, because the fixture's clock starts at zero and the sleep is what moves it.
  EXPECT_EQ(clock.NowMs(), 32u);
}

// What the idle hook saw when it last ran.
int g_idleCalls = 0;
// Starts at -1, a count no screen can report, so a hook that has not run cannot pass for one that
// has.
int g_flushesSeen = -1;
const MemoryScreen* g_idleScreen = nullptr;

TEST_F(VioTest, SleepRunsTheIdleHookBeforeShowingTheScreen) {
  g_idleCalls = 0;
  g_idleScreen = &screen;
  // The lambda captures nothing; it reaches the screen and reports back through the globals above.
  os2::InstallIdle([] {
    ++g_idleCalls;
    g_flushesSeen = g_idleScreen->flushes;
  });
  const int flushes = screen.flushes;
  DosSleep(2);
  // A sleep of zero runs the hook too. This second run sees one flush, the one from the first
  // sleep, which proves that its own flush is still to come.
  DosSleep(0);
  EXPECT_EQ(g_idleCalls, 2);
  EXPECT_EQ(g_flushesSeen, flushes + 1) << "what the hook draws is shown by the same sleep";
  // Takes the hook out before the screen it points to is gone.
  os2::InstallIdle(nullptr);
  DosSleep(2);
  EXPECT_EQ(g_idleCalls, 2) << "removed";
}

}  // namespace
