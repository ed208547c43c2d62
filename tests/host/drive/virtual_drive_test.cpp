/*
 * Exercises a virtual CD drive through the Cd* calls, using a clock that the tests move by hand.
 * The fixture installs the clock and a drive table, and each test puts its drive behind the letter
 * J and works through the handle it opens. Results come back in LastDriveResult, so a test reads
 * it before making another call. Discs come from a built table of contents, a demo disc or a cue
 * sheet on disk. The cue sheet tests change the file or its folder and check when the drive
 * notices, and the last test wraps a drive to inject failures and delays.
 */
#include "host/drive/virtual_drive.h"

#include "host/drive/faulty_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <fstream>
#include <random>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "tests/doubles/recording_drive.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/host/image/image_fixture.h"

namespace {

using host::DiscToc;
using host::VirtualDrive;

// The table holds only a raw pointer to the drive. TearDown runs before the members are destroyed,
// so the handle is closed while the drive, table and clock still exist.
class VirtualDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os2::InstallClock(&clock);
    os2::InstallDrives(&table);
  }
  void TearDown() override {
    if (handle > 0) CdCloseDrive(handle);
    os2::InstallDrives(nullptr);
    os2::InstallClock(nullptr);
  }
  // Stores the drive before handing out its raw pointer, then opens the handle the other helpers
  // use. It returns void because ASSERT_GT needs that, and a failed assertion leaves this helper
  // only, not the calling test.
  void Use(std::unique_ptr<VirtualDrive> d) {
    drive = std::move(d);
    table.SetInner(drive.get());
    handle = CdOpenDrive('J', true);
    ASSERT_GT(handle, 0);
  }
  // Three audio tracks of 60 seconds each, in frames at 75 a second. The disc starts at frame 150,
  // so track 2 starts at 150 + 4500 = 4650 and the lead-out is at 13650.
  static DiscToc ThreeTracks() {
    DiscToc toc;
    toc.tracks = {{150, 0}, {150 + 75 * 60, 0}, {150 + 75 * 120, 0}};
    toc.leadOut = 150 + 75 * 180;
    return toc;
  }
  // The status call is evaluated first, so LastDriveResult belongs to it. False means either that
  // nothing plays or that the status request failed.
  bool Playing() { return (CdDeviceStatus(handle) & CDSTATUS_PLAYING) != 0 && LastDriveResult == 0; }
  RedBookAddress Head() {
    RedBookAddress a = 0;
    CdQueryHeadLocation(handle, a);
    return a;
  }

  VirtualClock clock;
  RecordingDrive table{'J'};
  std::unique_ptr<VirtualDrive> drive;
  // Zero and below mean no open handle; TearDown and the retry loop in the fault test rely on
  // that.
  std::int32_t handle = -1;
};

// Packs minute, second and frame into one byte each, without checking ranges, so a test can build
// an invalid address such as frame 80. An address stands for (m * 60 + s) * 75 + f frames: 1:02:00
// is frame 4650.
constexpr RedBookAddress Msf(int m, int s, int f) { return static_cast<RedBookAddress>(m << 16 | s << 8 | f); }

TEST_F(VirtualDriveTest, AnswersTheTableOfContentsAsADrive) {
  Use(VirtualDrive::Holding(ThreeTracks()));
  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.FirstTrack, 1);
  EXPECT_EQ(disc.LastTrack, 3);
  // Frame 13650 / 75 is 182 seconds, or 3:02:00.
  EXPECT_EQ(RedBookAddress{disc.LeadOut}, Msf(3, 2, 0));
  CdAudioTrackInfo track;
  CdQueryAudioTrack(handle, 2, track);
  EXPECT_EQ(RedBookAddress{track.Start}, Msf(1, 2, 0));
  CdQueryAudioTrack(handle, 4, track);
  EXPECT_NE(LastDriveResult, 0u);
  EXPECT_EQ(CdQuerySectorSize(handle), 2048);
  // The volume leaves out the 150 frames before the first track: 13650 - 150 = 13500.
  EXPECT_EQ(CdQueryVolumeSize(handle), 75u * 180);
  EXPECT_EQ(CdDeviceStatus(handle) & (CDSTATUS_NO_DISC | CDSTATUS_PLAYING), 0u);
}

TEST_F(VirtualDriveTest, PlaysOnTheClockAndStopsAtTheEndOfTheRange) {
  Use(VirtualDrive::Holding(ThreeTracks()));
  CdPlayAudio(handle, Msf(1, 2, 0), Msf(1, 12, 0));
  EXPECT_EQ(LastDriveResult, 0u);
  EXPECT_TRUE(Playing());
  clock.AdvanceTo(2000);
  EXPECT_EQ(Head(), Msf(1, 4, 0));
  clock.AdvanceTo(2500);
  // 2.5 seconds are 187.5 frames; the half frame is dropped, leaving 187, which is 2 seconds and
  // 37 frames past the start.
  EXPECT_EQ(Head(), Msf(1, 4, 37));
  clock.AdvanceTo(10000);
  EXPECT_FALSE(Playing()) << "play ends by itself at the end of the range";
  EXPECT_EQ(Head(), Msf(1, 12, 0));
}

TEST_F(VirtualDriveTest, StopPausesResumeContinuesASecondStopEnds) {
  Use(VirtualDrive::Holding(ThreeTracks()));
  CdPlayAudio(handle, Msf(0, 2, 0), Msf(1, 2, 0));
  clock.AdvanceTo(3000);
  CdStopAudio(handle);
  EXPECT_FALSE(Playing());
  clock.AdvanceTo(9000);
  EXPECT_EQ(Head(), Msf(0, 5, 0)) << "the position is kept while stopped";
  CdResumeAudio(handle);
  EXPECT_EQ(LastDriveResult, 0u);
  EXPECT_TRUE(Playing());
  clock.AdvanceTo(10000);
  // Resumed at 9000 ms from 0:05:00, one second of play gives 0:06:00. The six seconds spent
  // stopped do not count.
  EXPECT_EQ(Head(), Msf(0, 6, 0));
  CdStopAudio(handle);
  CdStopAudio(handle);
  CdResumeAudio(handle);
  EXPECT_NE(LastDriveResult, 0u) << "nothing to resume after two stops";
  EXPECT_FALSE(Playing());
}

TEST_F(VirtualDriveTest, EmptyRangeAndBadRanges) {
  Use(VirtualDrive::Holding(ThreeTracks()));
  // An empty range is accepted as a request but starts no play, unlike the ranges below, which
  // fail.
  CdPlayAudio(handle, Msf(1, 2, 0), Msf(1, 2, 0));
  EXPECT_EQ(LastDriveResult, 0u);
  EXPECT_FALSE(Playing());
  // The end lies past the lead-out at 3:02:00.
  CdPlayAudio(handle, Msf(2, 0, 0), Msf(9, 0, 0));
  EXPECT_NE(LastDriveResult, 0u);
  // Frames within a second run from 0 to 74, so 80 is no valid address even though the range would
  // otherwise fit the disc.
  CdPlayAudio(handle, Msf(0, 2, 80), Msf(1, 0, 0));
  EXPECT_NE(LastDriveResult, 0u);
  CdPlayAudio(handle, Msf(0, 1, 0), Msf(1, 0, 0));
  EXPECT_NE(LastDriveResult, 0u) << "before the first track";
}

TEST_F(VirtualDriveTest, DataTracksDoNotPlay) {
  DiscToc toc = ThreeTracks();
  // Index 2 is track 3, which starts at 2:02:00. The control value 0x4 marks it as data and is
  // reported back in the high four bits, as 0x40.
  toc.tracks[2].control = 0x4;
  Use(VirtualDrive::Holding(toc));
  CdPlayAudio(handle, Msf(2, 2, 0), Msf(3, 2, 0));
  EXPECT_NE(LastDriveResult, 0u);
  EXPECT_FALSE(Playing());
  CdAudioTrackInfo track;
  CdQueryAudioTrack(handle, 3, track);
  EXPECT_EQ(track.Control & 0x40, 0x40);
}

TEST_F(VirtualDriveTest, ChannelsAreStoredAndReadBack) {
  Use(VirtualDrive::Holding(ThreeTracks()));
  // Zeroed first, so the 3 and the 255 expected below can only come from the drive's defaults.
  CdAudioChannels channels{};
  CdQueryAudioChannels(handle, channels);
  EXPECT_EQ(channels.Input[3], 3);
  EXPECT_EQ(channels.Volume[0], 255);
  CdSetAudioChannels(handle, CdAudioChannels{{1, 0, 3, 2}, {10, 20, 30, 40}});
  CdQueryAudioChannels(handle, channels);
  EXPECT_EQ(channels.Input[0], 1);
  EXPECT_EQ(channels.Volume[3], 40);
}

TEST_F(VirtualDriveTest, DemoDiscComesBackAfterAnEject) {
  Use(VirtualDrive::Demo());
  CdPlayAudio(handle, Msf(0, 2, 0), Msf(1, 0, 0));
  CdEjectDisc(handle);
  // Comparing both bits with the no-disc bit alone also checks that the eject ended the play.
  EXPECT_EQ(CdDeviceStatus(handle) & (CDSTATUS_NO_DISC | CDSTATUS_PLAYING), CDSTATUS_NO_DISC);
  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_NE(LastDriveResult, 0u);
  // Ejected at 0 ms, the disc is still out one millisecond before the return time and back exactly
  // on it, without resuming the play.
  clock.AdvanceTo(VirtualDrive::kDemoReturnMs - 1);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC);
  clock.AdvanceTo(VirtualDrive::kDemoReturnMs);
  EXPECT_EQ(CdDeviceStatus(handle) & (CDSTATUS_NO_DISC | CDSTATUS_PLAYING), 0u);
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.LastTrack, 12);
}

TEST_F(VirtualDriveTest, ImageIsInTheDriveWhileItsFileExistsAndAfterAnEjectUntilItChanges) {
  ImageFolder dir;
  dir.Raw("disc.bin", 9000);
  const std::string cue = dir.Write("disc.cue",
                                    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n");
  Use(VirtualDrive::Image(cue));
  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.LastTrack, 2);
  CdEjectDisc(handle);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC);
  // Unlike the demo disc, time alone does not bring an image back.
  clock.AdvanceTo(60000);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "an ejected image stays out";
  // Written again: a new modification time.
  struct utimbuf times {
    1000000000, 1000000000
  };
  // Only the modification time changes here, not the text, and that is enough to put the disc back
  // in.
  ASSERT_EQ(utime(cue.c_str(), &times), 0);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, 0u);
  std::filesystem::remove(cue);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "a removed file is no disc";
  dir.Write("disc.cue", "this is not a cue sheet\n");
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "a bad image is no disc";
  CdQueryAudioDisc(handle, disc);
  // The earlier query left 2 in this field, so 0 shows that a failed query clears the answer.
  EXPECT_EQ(disc.LastTrack, 0);
}

// Writes text over a file of the same size and gives it back its times:
// to a drive that looks at sizes and times, nothing has changed.
void RewriteUnseen(const std::string& path, const std::string& text) {
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The write below does not truncate, so a shorter text would leave the old tail in place and a
  // longer one would change the size.
  ASSERT_EQ(static_cast<std::size_t>(before.st_size), text.size());
  // Opening for both in and out keeps the existing file, so its folder's modification time stays
  // as it was. The temporary stream closes at the end of this statement, so the text is written
  // out before the times are restored.
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << text;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const char kOneTrack[] = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

TEST_F(VirtualDriveTest, AnImageThatCannotBeReadIsReadAgainOnlyWhenItOrItsFolderChanges) {
  ImageFolder dir;
  dir.Raw("disc.bin", 9000);
  const std::string good = kOneTrack;
  // Filler of exactly the good sheet's length, as RewriteUnseen needs equal sizes.
  const std::string cue = dir.Write("disc.cue", std::string(good.size() - 1, 'x') + "\n");
  dir.Age();  // a folder just changed could change again unseen, and counts as changed
  Use(VirtualDrive::Image(cue));
  ASSERT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "a bad image is no disc";
  // A good sheet in its place, unseen: it is not read.
  RewriteUnseen(cue, good);
  // Asks through ten retry periods, so passing time alone is shown not to cause another read.
  for (std::uint64_t at = 100; at <= 10 * VirtualDrive::kRetryImageMs; at += 100) {
    clock.AdvanceTo(at);
    ASSERT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "read again at " << at << " ms";
  }
  // A file turning up beside it (as one it names may) is worth a read.
  dir.Write("notes.txt", "");
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, 0u) << "read again once its folder changed";
  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.LastTrack, 1);
}

TEST_F(VirtualDriveTest, AFolderThatKeepsChangingHasALargeBadImageReadAgainOnlyAsItsCostAllows) {
  ImageFolder dir;
  dir.Raw("disc.bin", 9000);
  // A mebibyte of remarks in a Cyrillic code page and no track: the whole
  // text goes through the code page detector before the sheet is found
  // wanting, tens of milliseconds at the least.
  constexpr std::size_t kSize = 1 << 20;
  // A fixed seed gives the same text on each run.
  std::mt19937 random(7);
  std::string remarks;
  // A line takes at most 3 + 8 * 10 + 1 = 84 bytes, so the loop ends with at least 17 bytes left.
  // The closing remark needs 5 of them besides its padding, so the unsigned subtraction below
  // cannot wrap.
  while (remarks.size() + 100 < kSize) {
    remarks += "REM";
    for (int word = 0; word < 8; ++word) {
      remarks += ' ';
      for (int n = 3 + static_cast<int>(random() % 7); n > 0; --n) remarks += static_cast<char>(0xE0 + random() % 32);
    }
    remarks += '\n';
  }
  // Pads the text to exactly kSize: 4 bytes of REM and space, the filler and a newline. The good
  // sheet is padded the same way so that it can replace this one unseen.
  remarks += "REM " + std::string(kSize - remarks.size() - 5, 'p') + "\n";
  const std::string cue = dir.Write("disc.cue", remarks);
  // Measured in real time, because reading the sheet costs real time while the pause that follows
  // runs on the virtual clock.
  const auto started = std::chrono::steady_clock::now();
  Use(VirtualDrive::Image(cue));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC);
  if (took < std::chrono::milliseconds(25)) GTEST_SKIP() << "the sheet was read too fast to show the pause";
  std::string good = kOneTrack;
  while (good.size() + 160 < kSize) good += "REM " + std::string(75, 'p') + "\n";
  good += "REM " + std::string(kSize - good.size() - 5, 'p') + "\n";
  RewriteUnseen(cue, good);
  // Something new in the folder every second for 20 s: a read costing
  // more than 20 ms is not repeated within them.
  for (std::uint64_t at = 1000; at <= 20000; at += 1000) {
    // A new name each time, so that the folder really gains an entry.
    dir.Write("churn" + std::to_string(at), "");
    clock.AdvanceTo(at);
    ASSERT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, CDSTATUS_NO_DISC) << "read again at " << at << " ms";
  }
  // Once the pause its cost asks for is over, the change is seen.
  clock.AdvanceTo(3'600'000);
  // No further file is added: the folder changes made during the pause still count when it ends.
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, 0u) << "read again in the end";
}

TEST_F(VirtualDriveTest, InjectedFaultsFailAShareOfRequests) {
  auto inner = VirtualDrive::Holding(ThreeTracks());
  // The wrapper refers to the inner drive, which is declared first and so outlives it.
  auto faulty = std::make_unique<host::FaultyDrive>(*inner, host::DriveFaults{50, 0, 7});
  table.SetInner(faulty.get());
  // Opens fail as often as requests do.
  for (int tries = 0; handle <= 0 && tries < 50; ++tries) handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  int failed = 0;
  for (int i = 0; i < 1000; ++i) {
    CdDeviceStatus(handle);
    failed += LastDriveResult != 0 ? 1 : 0;
  }
  // Half of 1000 requests should fail; the bounds leave 100 either way for chance.
  EXPECT_GT(failed, 400);
  EXPECT_LT(failed, 600);
  // Closed before the next assignment destroys the drive it was opened on; the table must then be
  // pointed at the new one before it is used again.
  CdCloseDrive(handle);
  faulty = std::make_unique<host::FaultyDrive>(*inner, host::DriveFaults{0, 20, 1});
  table.SetInner(faulty.get());
  handle = CdOpenDrive('J', true);
  // Read after the open, so that only the status request's own delay is measured.
  const auto before = clock.NowMs();
  CdDeviceStatus(handle);
  EXPECT_EQ(clock.NowMs() - before, 20u) << "a stalled request takes its time on the clock";
  CdCloseDrive(handle);
}

}  // namespace
