#include <gtest/gtest.h>

#include "os2/backends.h"
#include "os2/os2.h"
#include "tests/doubles/platform.h"

namespace {

using VioTest = PlatformTest;

TEST_F(VioTest, ModeReportsTheScreenSize) {
  VIOMODEINFO mode{};
  ASSERT_EQ(VioGetMode(&mode, 0), NO_ERROR);
  EXPECT_EQ(mode.col, 80);
  EXPECT_EQ(mode.row, 25);
}

TEST_F(VioTest, WritesPastTheRowEndAreCutOffNotWrapped) {
  const BYTE attr = 0x1F;
  EXPECT_EQ(VioWrtCharStrAtt("abcdef", 6, 0, 77, &attr, 0), NO_ERROR);
  EXPECT_EQ(ScreenText(78, 1, 3), "abc");
  EXPECT_EQ(ScreenText(1, 2, 3), "   ");
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 25, 0, &attr, 0), ERROR_VIO_ROW);
  EXPECT_EQ(VioWrtCharStrAtt("x", 1, 0, 80, &attr, 0), ERROR_VIO_COL);
}

TEST_F(VioTest, ScrollUpMovesRowsAndFillsWithTheCell) {
  const BYTE attr = 0x07;
  VioWrtCharStrAtt("111", 3, 0, 0, &attr, 0);
  VioWrtCharStrAtt("222", 3, 1, 0, &attr, 0);
  VioWrtCharStrAtt("333", 3, 2, 0, &attr, 0);
  const BYTE blank[2] = {'.', 0x1F};
  VioScrollUp(0, 0, 2, 2, 1, blank, 0);
  EXPECT_EQ(ScreenText(1, 1, 3), "222");
  EXPECT_EQ(ScreenText(1, 2, 3), "333");
  EXPECT_EQ(ScreenText(1, 3, 3), "...");
  EXPECT_EQ(ScreenAttr(1, 3), 0x1F);
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0);
  EXPECT_EQ(ScreenText(80, 25, 1), ".");
}

TEST_F(VioTest, BellThroughTtyOutput) {
  EXPECT_EQ(VioWrtTTY("\a", 1, 0), NO_ERROR);
  EXPECT_EQ(screen.bells, 1);
}

TEST_F(VioTest, SleepShowsTheScreenFirstAndAdvancesTheClock) {
  const int flushes = screen.flushes;
  DosSleep(32);
  EXPECT_EQ(screen.flushes, flushes + 1);
  EXPECT_EQ(clock.NowMs(), 32u);
}

}  // namespace
