/*
 * Checks the wait for an audio disc against a scripted clock, keyboard and drive: what it draws,
 * when it ends and which drive handles it leaves open. Each test first schedules disc changes,
 * keys and screen probes, then starts the wait, which returns a drive handle or, after Alt-X, -1.
 * The wait wipes its own lines at the end, so they are captured by clock callbacks while it
 * sleeps. A test that gets a handle has to close it.
 */
#include "player/disc_wait.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cdrom/transport.h"
#include "player/drive_in_use.h"
#include "player/title_screen.h"
#include "screen/console.h"
#include "screen/helpers.h"
#include "tests/doubles/toc_answer.h"
#include "tests/scenario/scenario.h"

namespace {

class DiscWait : public Scenario {
 protected:
  // Starts the console and the title box and runs the wait alone.
  std::int32_t Wait() {
    ConsoleStart();
    InitScreen();
    DrawTitleScreen();
    // The wait takes its drive from this global, so it is set before the call; the messages
    // expected below name drive J.
    DriveLetter = 'J';
    return WaitForDisc();
  }
};

TEST_F(DiscWait, BarGrowsToTheWindowWidthAndIsWipedThere) {
  std::vector<int> seen;
  // Each pass draws, then sleeps 32 ms: look in the middle of every sleep.
  for (int pass = 1; pass <= 80; ++pass)
    clock.At(static_cast<std::uint64_t>(pass - 1) * 32 + 16, [&] { seen.push_back(BarCells()); });
  keyboard.Press(80 * 32, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  ASSERT_GE(seen.size(), 80u);
  for (int pass = 1; pass <= 77; ++pass) EXPECT_EQ(seen[static_cast<std::size_t>(pass - 1)], pass);
  EXPECT_EQ(seen[77], 0) << "the pass that reaches 78 cells wipes them at once";
  EXPECT_EQ(seen[78], 1);
  EXPECT_EQ(seen[79], 2);
}

TEST_F(DiscWait, MessagesWhileNoAudioDiscIsInTheDrive) {
  std::string title, message;
  std::uint8_t titleAttr = 0, messageAttr = 0, barAttr = 0;
  clock.At(16, [&] {
    title = WaitTitle();
    titleAttr = AttrAt(layout::WaitTitle);
    message = WaitMessage();
    messageAttr = AttrAt(layout::WaitMessage);
    barAttr = AttrAt(layout::WaitBar);
  });
  keyboard.Press(100, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(title, "waiting for CD, press Alt-X to quit");
  EXPECT_EQ(titleAttr, 0x1F);
  EXPECT_EQ(message, "no audio CD in drive J");
  EXPECT_EQ(messageAttr, 0x1B);
  EXPECT_EQ(barAttr, 0x17);
  // Wiped at the end: rows 3 and 4 across the window, 40 cells of row 1.
  EXPECT_EQ(WindowRow(3), std::string(78, ' '));
  EXPECT_EQ(WindowRow(4), std::string(78, ' '));
  EXPECT_EQ(TextAt(layout::WaitTitleBlanked), std::string(40, ' '));
  EXPECT_EQ(TextAt(layout::Title), "Zembrovalithquarnex");
  EXPECT_EQ(WindowRow(6), std::string(78, ' ')) << "no key help after Alt-X";
}

TEST_F(DiscWait, LetterIsReadAndIgnoredAltXEndsALaterPass) {
  keyboard.Press(10, keys::Char('q'));
  keyboard.Press(200, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(keyboard.left(), 0u);
  // Passes start at multiples of 32 ms: a key due at 200 is read at 224, and that pass sleeps
  // until 256, within the bound of 264.
  EXPECT_GE(clock.NowMs(), 200u);
  EXPECT_LE(clock.NowMs(), 200u + 2 * 32u);  // read in the next pass, then its sleep
}

TEST_F(DiscWait, DiscPresentFromTheStartShowsTheDiscInformation) {
  host::DiscToc toc;  // the worked example: 00:02:00, 03:10:37, lead-out 07:45:12
  toc.tracks = {{150, 0}, {190 * 75 + 37, 0}};
  toc.leadOut = 465 * 75 + 12;
  Hold(toc);
  int barDuringWait = -1;
  clock.At(16, [&] { barDuringWait = BarCells(); });
  const std::int32_t handle = Wait();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(handle, DriveHandle);
  // Even a disc found by the first pass gets one bar cell and one sleep before the wait ends.
  EXPECT_EQ(barDuringWait, 1);
  // The starts are at 2 and 190 seconds, whose digits add up to 2 + 10 = 12, or 0c; from 2 to the
  // lead-out at 465 is 463 seconds, or 01cf; 02 is the track count.
  EXPECT_EQ(IdentifierLine(), "CddbId    : 0c01cf02");
  EXPECT_EQ(AttrAt(layout::Identifier), 0x1E);
  EXPECT_EQ(PlaytimeLine(), "Playtime  : 07:45");
  EXPECT_EQ(LastAttrAt(layout::Playtime), 0x1E);
  EXPECT_EQ(TextAt(layout::KeyHelpFirst),
            "<- -> last/next track, \x19\x18 dec/inc volume, Space pause/resume, Alt-X quit");
  EXPECT_EQ(TextAt(layout::KeyHelpSecond), "xx NumPad play track xx, E eject disc, Alt-> <- 15sec ff/rew");
  EXPECT_EQ(WindowRow(3), std::string(78, ' '));
  // The handle opened by the successful poll is kept for reading the disc and returned, not opened
  // a second time.
  EXPECT_EQ(drive.opens, 1);
  CdCloseDrive(DriveHandle);
}

TEST_F(DiscWait, PlaytimeOfALongDisc) {
  host::DiscToc toc = DiscOf(2, 60);
  // Minutes run past 59 without an hour field, and the 40 frames are dropped, not rounded up.
  toc.leadOut = (62 * 60 + 3) * 75 + 40;  // 62:03:40
  Hold(toc);
  ASSERT_GT(Wait(), 0);
  EXPECT_EQ(PlaytimeLine(), "Playtime  : 62:03");
  CdCloseDrive(DriveHandle);
}

TEST_F(DiscWait, AltXWinsOverTheDiscFoundInTheSamePass) {
  clock.At(100, [&] { Hold(DiscOf(5, 60)); });
  // The pass after 100 ms finds the disc and reads Alt-X.
  keyboard.Press(100, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(DriveHandle, -1);
  // Reading a disc begins with a stop request, so a count of zero shows that no read was begun.
  EXPECT_EQ(drive.Count(request::Stop), 0) << "the disc was not read";
  EXPECT_EQ(IdentifierLine(), std::string(20, ' '));
  EXPECT_EQ(os2::OpenHandleCount(), 0) << "the drive found in that pass is given back";
}

TEST_F(DiscWait, DiscGoneBetweenThePollAndTheRead) {
  Hold(DiscOf(5, 60));
  // The pass at 0 ms finds the disc, which goes during that pass's sleep; the wait still returns a
  // handle, with zeros for the identifier and playing time.
  clock.At(16, [&] { disc->Remove(); });
  const std::int32_t handle = Wait();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(IdentifierLine(), "CddbId    : 00000000");
  EXPECT_EQ(PlaytimeLine(), "Playtime  : 00:00");
  CdCloseDrive(DriveHandle);
}

TEST_F(DiscWait, ThousandsOfPassesLeaveNoHandleOpen) {
  int mostOpen = 0;
  // A step of 997 ms moves each probe 5 ms further within the 32 ms pass, so the probes reach
  // every offset in it.
  for (int t = 0; t < 20000 * 32; t += 997)
    clock.At(static_cast<std::uint64_t>(t), [&] { mostOpen = std::max(mostOpen, os2::OpenHandleCount()); });
  keyboard.Press(20000 * 32, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  EXPECT_GE(drive.opens, 20000);
  EXPECT_EQ(drive.opens, drive.closes);
  EXPECT_EQ(mostOpen, 0);
  EXPECT_EQ(os2::OpenHandleCount(), 0);
}

TEST_F(DiscWait, DiscWhoseLastTrackIsBelowItsFirstIsNoAudioDisc) {
  // Its table cannot be read, so the wait must not end on it.
  drive.SetInner(nullptr);
  drive.answer = TocAnswer(TestDisc{5, 3, RedBook(20, 0, 0), {RedBook(0, 2, 0)}});
  int bar = 0;
  std::string message;
  // This is the middle of the 21st pass, hence 21 cells.
  clock.At(32 * 20 + 16, [&] {
    bar = BarCells();
    message = WaitMessage();
  });
  keyboard.Press(32 * 30, keys::AltX());
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(bar, 21) << "the bar grows pass by pass";
  EXPECT_EQ(message, "no audio CD in drive J");
  EXPECT_EQ(drive.Count(request::Stop), 0) << "the disc is never read";
}

TEST_F(DiscWait, UnknownDriveLetterWaitsLikeAnEmptyDrive) {
  keyboard.Press(500, keys::AltX());
  std::string message;
  clock.At(400, [&] { message = WaitMessage(); });
  // Runs the whole program, so that the drive letter comes from its argument instead of the one
  // set in Wait.
  EXPECT_EQ(RunPlayer({"Q:"}), 0);
  EXPECT_EQ(message, "no audio CD in drive Q");
  EXPECT_EQ(drive.opens, 0);
}

}  // namespace
