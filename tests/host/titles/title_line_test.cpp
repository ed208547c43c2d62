/*
 * Feeds disc and track events to a TitleLine and checks what its Idle calls draw on an in-memory
 * screen installed as the video backend. The tests report what changed, call Idle, then read back
 * cells, attributes or the count of cells written. The fixture puts up a fresh 80 by 25 screen
 * with the contact line for each test. The last two tests put a TitleLookups behind the line, fed
 * from a cache folder with the server switched off, and wait for it to be idle before the Idle
 * that may draw its answer.
 */
#include "host/titles/title_line.h"

#include <gtest/gtest.h>

#include <chrono>

#include "host/titles/cddb_entry.h"
#include "host/titles/title_cells.h"
#include "host/titles/title_lookups.h"
#include "os2/backends.h"
#include "os2/os2.h"
#include "tests/doubles/memory_console.h"
#include "tests/host/titles/cddb_disc.h"
#include "tests/host/titles/cddb_test_server.h"  // TempFolder

namespace {

// Three tracks 3000 frames apart, 40 seconds each at 75 frames a second; track 2 starts at frame
// 3150.
const host::DiscKey kDisc = TestDisc({150, 3150, 6150}, 9150);

// Rows and columns below are the screen's, 1-based: the window's row 2 is
// screen row 3, its row 5 screen row 6, its column 1 screen column 2.
constexpr int kAlbumRow = host::kAlbumCells.row + 1;
constexpr int kTrackRow = host::kTrackCells.row + 1;

class TitleLineTest : public ::testing::Test {
 protected:
  // Assigning to the member keeps its address, so a test can call this again for another width and
  // the installed pointer still fits.
  void Install(int columns) {
    screen = MemoryScreen(columns, 25);
    os2::InstallVideo(&screen);
    // The contact line, where the title box puts it.
    const BYTE attr = 0x1A;
    // Vio rows and columns count from 0: at 80 columns the text starts in column 68, which is
    // column 69 for ScreenText, and ends two columns short of the edge.
    VioWrtCharStrAtt("zq@example", 10, 2, static_cast<USHORT>(columns - 12), &attr, 0);
  }
  void SetUp() override { Install(80); }
  // The backend holds a pointer to the fixture's screen, so it is taken out before that member is
  // destroyed.
  void TearDown() override { os2::InstallVideo(nullptr); }

  // Each track stands for a case: track 1 has the album's own performer, track 2 another one, and
  // track 3 no entry at all.
  static host::DiscTitles Album() {
    host::DiscTitles titles;
    titles.performer = "The Band";
    titles.title = "First Album";
    titles.tracks[1] = {"Opening", "The Band"};
    titles.tracks[2] = {"Duet", "A Guest"};
    return titles;
  }

  MemoryScreen screen{80, 25};
};

TEST_F(TitleLineTest, TheAlbumOnRowTwoAndTheTrackOnRowFive) {
  host::TitleLine line;
  line.DiscRead(kDisc, Album());
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), "The Band / First Album");
  EXPECT_EQ(ScreenAttr(2, kAlbumRow), 0x1E);
  EXPECT_EQ(ScreenText(2, kTrackRow, 78), std::string(78, ' ')) << "no track yet";
  line.TrackPlaying(1);
  line.Idle();
  EXPECT_EQ(ScreenText(2, kTrackRow, 10), "Opening   ") << "the album's performer is not repeated";
  EXPECT_EQ(ScreenAttr(2, kTrackRow), 0x1F);
  // Frame 3225 is one second into track 2, so the line has to find the track from the position
  // alone.
  line.PlayFrom(3150 + 75);
  line.Idle();
  EXPECT_EQ(ScreenText(2, kTrackRow, 20), "Duet (A Guest)      ") << "the longer line wiped";
  line.TrackPlaying(3);
  line.Idle();
  EXPECT_EQ(ScreenText(2, kTrackRow, 78), std::string(78, ' ')) << "a track without a title";
  EXPECT_EQ(ScreenText(69, kAlbumRow, 10), "zq@example");
}

TEST_F(TitleLineTest, TitlesAreCutToTheirCellsAndLeaveThePlayersAlone) {
  for (const int columns : {80, 100, 40}) {
    Install(columns);
    host::DiscTitles titles;
    titles.performer = "Band";
    titles.title = std::string(150, 'T');
    titles.tracks[1] = {std::string(150, 'x'), ""};
    host::TitleLine line;
    line.DiscRead(kDisc, titles);
    line.Idle();
    line.TrackPlaying(1);
    line.Idle();
    // The album's cells run from column 2 up to two blanks before the contact line. At 80 columns
    // that is 65 cells, columns 2 to 66, with 67 and 68 blank and the contact line from 69.
    const int album = columns - 15;
    EXPECT_EQ(ScreenText(2, kAlbumRow, album).back(), 'T') << columns;
    EXPECT_EQ(ScreenText(2 + album, kAlbumRow, 2), "  ") << columns << ": two columns before the contact line";
    EXPECT_EQ(ScreenText(columns - 11, kAlbumRow, 10), "zq@example") << columns;
    EXPECT_EQ(ScreenText(2, kTrackRow, columns - 2), std::string(static_cast<std::size_t>(columns - 2), 'x'))
        << columns;
    EXPECT_EQ(ScreenChar(1, kTrackRow), ' ') << "the frame's column";
    EXPECT_EQ(ScreenChar(columns, kTrackRow), ' ');
  }
}

TEST_F(TitleLineTest, LettersShowAsCodePage437CellsOrStandIns) {
  host::DiscTitles titles;
  titles.performer = "Bj\xC3\xB6rk";
  // The literal is split because a hex escape swallows every hex digit after it: without the
  // break, the d of the third word would become part of the escape.
  titles.title =
      "\xC3\x98resund \xC5\x81\xC3\xB3"
      "d\xC5\xBA \xE2\x80\x9CLive\xE2\x80\x9D";
  host::TitleLine line;
  line.DiscRead(kDisc, titles);
  line.Idle();
  // Letters the code page has keep their own cell (0x94, 0xA2); the others fall back to a plain
  // letter or a straight quote, one cell each here.
  EXPECT_EQ(ScreenText(2, kAlbumRow, 28),
            "Bj\x94rk / Oresund L\xA2"
            "dz \"Live\" ");
}

TEST_F(TitleLineTest, AnyScriptGoesOverTheCellsAsTextAndTheCellsKeepStandIns) {
  host::DiscTitles titles;
  titles.performer = "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE";                // Кино
  titles.title = "\xE6\x97\xA5\xE6\x9C\xAC";                            // 日本
  titles.tracks[1] = {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", ""};  // Αθήνα
  host::TitleLine line;
  line.DiscRead(kDisc, titles);
  line.TrackPlaying(1);
  line.Idle();
  EXPECT_EQ(screen.over[host::kAlbumCells.row], titles.performer + " / " + titles.title);
  EXPECT_EQ(screen.over[host::kTrackCells.row], titles.tracks[1].title);
  EXPECT_EQ(ScreenText(2, kAlbumRow, 10), "???? / ?? ") << "the buffer keeps code page 437";
  // The reason row's own cells take the row's text over away; a wipe takes
  // the album's.
  host::ShowInCells(host::kReasonCells, "no disc");
  EXPECT_EQ(screen.over.count(host::kTrackCells.row), 0u);
  line.DiscGone();
  line.Idle();
  EXPECT_TRUE(screen.over.empty());
}

TEST_F(TitleLineTest, DiscGoneWipesOnlyWhatStillShowsItsText) {
  host::TitleLine line;
  line.DiscRead(kDisc, Album());
  line.Idle();
  line.TrackPlaying(2);
  line.Idle();
  // The reason row writes over part of row 5 in the meantime.
  host::ShowInCells(host::kReasonCells, "no disc");
  line.DiscGone();
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 66), std::string(66, ' '));
  // The reason's 7 letters survive the wipe and the other 71 cells are blank, so nothing of the
  // 14-letter track line is left beside it.
  EXPECT_EQ(ScreenText(2, kTrackRow, 78), "no disc" + std::string(71, ' '));
  EXPECT_EQ(ScreenText(69, kAlbumRow, 10), "zq@example");
  // The count is taken after the wipe, so a second DiscGone, or a track reported without a disc,
  // would show up as extra cells.
  const long written = screen.cellsWritten;
  line.DiscGone();
  line.TrackPlaying(1);
  line.Idle();
  EXPECT_EQ(screen.cellsWritten, written) << "nothing drawn without a disc";
}

TEST_F(TitleLineTest, OnlyWhatChangedIsDrawnAndAClearedBoxIsDrawnAnew) {
  host::TitleLine line;
  line.DiscRead(kDisc, Album());
  line.TrackPlaying(1);
  line.Idle();
  const long written = screen.cellsWritten;
  for (int i = 0; i < 100; ++i) line.Idle();
  line.TrackPlaying(1);
  line.Idle();
  EXPECT_EQ(screen.cellsWritten, written) << "nothing changed, nothing drawn";
  line.TrackPlaying(2);
  line.Idle();
  // The old text has 7 letters and the new one 14. The third is an e in both, yet it counts too:
  // the changed stretch is written as a whole, not letter by letter.
  EXPECT_EQ(screen.cellsWritten - written, 14) << "only the track line's cells that changed";
  // The player draws the box anew, clearing its window: the lines are drawn
  // again. Cleared once more, with the reason on row 5, the disc goes: what
  // the lines drew before the clear is not wiped, the reason stays.
  const BYTE blank[2] = {' ', 0x17};
  // Scrolling the 7 rows from 1 to 7 up by 7 lines blanks the whole window and leaves the frame's
  // columns 0 and 79 alone. The line is not told of it, so only the screen's contents can show
  // that its text has gone.
  VioScrollUp(1, 1, 7, 78, 7, blank, 0);
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), std::string(22, ' '));
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), "The Band / First Album");
  EXPECT_EQ(ScreenText(2, kTrackRow, 14), "Duet (A Guest)");
  VioScrollUp(1, 1, 7, 78, 7, blank, 0);
  host::ShowInCells(host::kReasonCells, "drive not ready");
  line.DiscGone();
  line.Idle();
  EXPECT_EQ(ScreenText(2, kTrackRow, 16), "drive not ready ") << "the reason stays";
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), std::string(22, ' '));
}

TEST_F(TitleLineTest, ACddbAnswerIsDrawnWhenItHasComeIn) {
  TempFolder cache;
  host::DiscTitles known = Album();
  ASSERT_TRUE(host::WriteCddbEntry(cache.path(), "rock", kDisc, kDisc.id, known));
  host::CddbOptions options;
  // With the kind off no server is asked, so the entry written above is the only source of titles.
  options.setting.kind = host::CddbSetting::Kind::kOff;
  options.cacheDir = cache.path();
  host::TitleLookups lookups(CddbOnly(options));
  host::TitleLine line(&lookups);
  line.DiscRead(kDisc);  // carries no titles
  line.TrackPlaying(1);
  line.Idle();
  // The answer comes in behind the line's back; it reaches the screen only with the Idle that
  // follows this wait.
  ASSERT_TRUE(lookups.WaitIdle(std::chrono::seconds(5)));
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), "The Band / First Album");
  EXPECT_EQ(ScreenText(2, kTrackRow, 7), "Opening");
  // The same disc again, later in the run: named at once.
  line.DiscGone();
  line.Idle();
  // There is no wait after this one: the answer kept by lookups has to be enough for the very next
  // Idle.
  line.DiscRead(kDisc);
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 22), "The Band / First Album");
}

TEST_F(TitleLineTest, AnAnswerForADiscThatWentIsNotDrawn) {
  TempFolder cache;
  ASSERT_TRUE(host::WriteCddbEntry(cache.path(), "rock", kDisc, kDisc.id, Album()));
  host::CddbOptions options;
  options.setting.kind = host::CddbSetting::Kind::kOff;
  options.cacheDir = cache.path();
  host::TitleLookups lookups(CddbOnly(options));
  host::TitleLine line(&lookups);
  line.DiscRead(kDisc);
  line.Idle();
  line.DiscGone();
  line.Idle();
  ASSERT_TRUE(lookups.WaitIdle(std::chrono::seconds(5)));
  // Without this check the blank row below would prove nothing, since a lookup that found no
  // titles leaves it blank as well.
  ASSERT_FALSE(lookups.Answer(kDisc)->Empty()) << "the answer came, with titles";
  line.Idle();
  EXPECT_EQ(ScreenText(2, kAlbumRow, 66), std::string(66, ' '));
}

}  // namespace
