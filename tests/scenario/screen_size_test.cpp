// Two extensions of the player's screen: the resize key, which draws the
// title box and the lines it shows again at the screen's new size, and the
// pause mark in cells of the status block its own lines leave empty.
#include <gtest/gtest.h>

#include <string>

#include "os2/scan_codes.h"
#include "tests/scenario/scenario.h"

namespace {

constexpr ScreenPlace kPauseMark{50, 4, 6};

class ScreenSize : public Scenario {
 protected:
  void Run() { ASSERT_EQ(RunPlayer(), 0); }
  // At t the screen takes the new size and the program is told, as the
  // terminal tells it.
  void ResizeAt(std::uint64_t t, int columns, int rows) {
    clock.At(t, [this, columns, rows] {
      screen = MemoryScreen(columns, rows);
      os2::ResizeVideo();
    });
    keyboard.Press(t, keys::Extended(SCAN_SCREEN_RESIZED));
  }
  // The frame of the box at this width, and nothing beside or under it.
  void ExpectBoxAt(int width, int rows, const char* when) {
    EXPECT_EQ(ScreenChar(1, 1), 0xDA) << when;
    EXPECT_EQ(ScreenChar(width, 1), 0xBF) << when;
    EXPECT_EQ(ScreenChar(1, 9), 0xC0) << when;
    EXPECT_EQ(ScreenChar(width, 9), 0xD9) << when;
    EXPECT_EQ(ScreenText(2, 1, width - 2), std::string(static_cast<std::size_t>(width - 2), '\xC4')) << when;
    EXPECT_EQ(ScreenChar(width, 5), 0xB3) << when;
    EXPECT_EQ(ScreenText(width - 20, 2, 19), "Zembrovalithquarnex") << when;
    EXPECT_EQ(ScreenText(width - 11, 3, 10), "zq@example") << when;
    for (int row = 10; row <= rows; ++row) EXPECT_EQ(ScreenRow(row), "") << when << ", row " << row;
  }
  std::string Status() const { return TrackLine() + TotalTime() + TrackTime() + VolumeLine(); }
  // Everything the player shows in the box once a disc plays.
  std::string Shown() const {
    return IdentifierLine() + PlaytimeLine() + TextAt(layout::KeyHelpFirst) + TextAt(layout::KeyHelpSecond) + Status();
  }
};

TEST_F(ScreenSize, AResizeDrawsTheBoxAndItsLinesAtTheNewSize) {
  Hold(DiscOf(12, 100));
  std::string before, after;
  int playsBefore = 0, playsAfter = 0;
  clock.At(4990, [&] {
    before = Shown();
    playsBefore = drive.Count(request::Play) + drive.Count(request::Stop);
  });
  ResizeAt(5000, 120, 40);
  clock.At(5001, [&] {
    ExpectBoxAt(120, 40, "wider, at once");
    after = Shown();
    playsAfter = drive.Count(request::Play) + drive.Count(request::Stop);
  });
  keyboard.Press(6000, keys::Right());
  std::string track;
  clock.At(6500, [&] { track = TrackLine(); });
  ResizeAt(7000, 80, 25);
  clock.At(7001, [&] { ExpectBoxAt(80, 25, "back to 80"); });
  keyboard.Press(8000, keys::AltX());
  Run();
  EXPECT_NE(before.find("CddbId    : "), std::string::npos);
  EXPECT_NE(before.find("Volume    : 100"), std::string::npos);
  EXPECT_EQ(after, before) << "the disc information and the status block as they stood";
  EXPECT_EQ(playsAfter, playsBefore) << "a redraw plays and stops nothing";
  EXPECT_EQ(track, "Track num : 02/12") << "the keys go on at the new size";
}

TEST_F(ScreenSize, PausedTheStatusBlockStandsAsItWasWithTheMark) {
  Hold(DiscOf(12, 100));
  keyboard.Press(3000, keys::Space());
  std::string paused, pausedMark, resized, resizedMark, resumedMark;
  std::uint8_t markAttr = 0, blankAttr = 0;
  clock.At(3500, [&] {
    paused = Status();
    pausedMark = TextAt(kPauseMark);
    markAttr = AttrAt(kPauseMark);
  });
  ResizeAt(4000, 100, 30);
  clock.At(6000, [&] {
    resized = Status();
    resizedMark = ScreenText(kPauseMark.column, kPauseMark.row, kPauseMark.length);
  });
  keyboard.Press(7000, keys::Space());
  clock.At(7100, [&] {
    resumedMark = TextAt(kPauseMark);
    blankAttr = AttrAt(kPauseMark);
  });
  keyboard.Press(8000, keys::AltX());
  Run();
  EXPECT_EQ(pausedMark, "Paused");
  EXPECT_EQ(markAttr, 0x1F);
  EXPECT_EQ(resized, paused) << "nothing refreshed while paused, and nothing lost";
  EXPECT_EQ(resizedMark, "Paused");
  EXPECT_EQ(resumedMark, "      ");
  EXPECT_EQ(blankAttr, 0x1F) << "blank as the cleared box is";
  EXPECT_EQ(drive.Count(request::Resume), 1) << "the redraw sends no command";
}

// The mark stands only in cells the status lines leave empty: the status
// block's lines are what they are without it, and an eject while paused
// (which leaves the pause as it was) shows it again in the new box.
TEST_F(ScreenSize, ThePauseMarkLeavesTheStatusLinesAlone) {
  Hold(DiscOf(12, 100));
  keyboard.Press(3000, keys::Space());
  std::string row3, row4;
  clock.At(3500, [&] {
    row3 = ScreenText(2, 4, 48);
    row4 = ScreenText(2, 5, 78);
  });
  keyboard.Press(4000, keys::Char('e'));
  clock.At(6000, [&] { Hold(DiscOf(5, 60)); });
  std::string afterEject;
  clock.At(7000, [&] { afterEject = TextAt(kPauseMark); });
  keyboard.Press(8000, keys::AltX());
  Run();
  EXPECT_EQ(row3.substr(0, 36), "Track num : 01/12       Total time: ");
  EXPECT_EQ(row3.substr(41), std::string(7, ' ')) << "between the total time and the mark";
  EXPECT_EQ(row4.substr(41), std::string(37, ' ')) << "row 4 keeps none of it";
  EXPECT_EQ(afterEject, "Paused") << "still paused in the new disc's box";
}

TEST_F(ScreenSize, AResizeInTheDiscWaitStartsTheBarAgainInTheNewBox) {
  int barBefore = 0, barAfter = -1;
  std::string waitTitle;
  clock.At(990, [&] { barBefore = BarCells(); });
  ResizeAt(1000, 110, 30);
  clock.At(1100, [&] {
    ExpectBoxAt(110, 30, "waiting");
    barAfter = static_cast<int>(ScreenText(2, 4, 108).find_first_not_of('\xFE'));
    waitTitle = WaitTitle();
  });
  int widest = 0;
  for (std::uint64_t t = 1200; t < 5000; t += 32)
    clock.At(t, [&] { widest = std::max(widest, static_cast<int>(ScreenText(2, 4, 108).find_first_not_of('\xFE'))); });
  keyboard.Press(5000, keys::AltX());
  Run();
  EXPECT_GT(barBefore, 20);
  EXPECT_LE(barAfter, 3) << "a pass or two since the redraw";
  EXPECT_EQ(waitTitle, "waiting for CD, press Alt-X to quit");
  EXPECT_GT(widest, 78) << "the bar grows across the new width";
}

}  // namespace
