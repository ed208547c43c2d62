// The virtual drive with its sound engine (real threads, the silent sink):
// images replaced, cut short or removed while they play.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "host/clock/real_clock.h"
#include "host/drive/virtual_drive.h"
#include "os2/red_book.h"
#include "tests/doubles/recording_drive.h"
#include "tests/host/image/image_fixture.h"

namespace {

using namespace std::chrono_literals;

std::string Toc(const std::string& bin, int tracks) {
  std::string text = "CD_DA\n";
  for (int i = 0; i < tracks; ++i)
    text += "TRACK AUDIO\nFILE \"" + bin + "\" 00:" + std::to_string(i * 10) + ":00 00:10:00\n";
  return text;
}

TEST(AudibleDrive, AnImageReplacedCutShortOrRemovedWhilePlayingChangesOrGoes) {
  host::RealClock clock;
  os2::InstallClock(&clock);
  ImageFolder dir;
  dir.Raw("a.bin", 75 * 40);
  const std::string toc = dir.Write("disc.toc", Toc("a.bin", 3));
  auto drive = host::VirtualDrive::Image(toc);
  drive->SetAudio(host::audio::AudioEngine::Options{});  // the silent sink: heard on the clock
  RecordingDrive table('J', drive.get());
  os2::InstallDrives(&table);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);

  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  ASSERT_EQ(disc.LastTrack, 3);
  CdPlayAudio(handle, 0x000200, 0x001E00);
  ASSERT_EQ(LastDriveResult, 0u);
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(CdDeviceStatus(handle) & CDSTATUS_PLAYING, 0u);

  // Another image copied over the one playing: a new disc, play stopped.
  std::this_thread::sleep_for(20ms);  // a new modification time
  dir.Write("disc.toc", Toc("a.bin", 2));
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.LastTrack, 2);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_PLAYING, 0u);

  // The track file cut short while its tail plays: silence, no crash.
  CdPlayAudio(handle, 0x000A00, 0x001600);
  std::filesystem::resize_file(dir.Path("a.bin"), 2352 * 100);
  std::this_thread::sleep_for(300ms);
  RedBookAddress head = 0;
  CdQueryHeadLocation(handle, head);
  EXPECT_EQ(LastDriveResult, 0u);

  // The image removed: the disc goes.
  std::filesystem::remove(toc);
  EXPECT_NE(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, 0u);
  CdCloseDrive(handle);
  os2::InstallDrives(nullptr);
  os2::InstallClock(nullptr);
}

// A 15-second seek that lands exactly on the next track's start plays the
// empty range there: nothing is heard, play ends at once with the head on
// that start, and the play of the next track starts from it. So too after
// a track that ended by itself (its sound may already run on into the next
// track) and while paused.
TEST(AudibleDrive, AnEmptyRangeAtTheNextTracksStartPlaysNothing) {
  host::RealClock clock;
  os2::InstallClock(&clock);
  ImageFolder dir;
  dir.Raw("a.bin", 75 * 21);
  // Track 1 one second long, track 2 ten, track 3 ten.
  const std::string toc = dir.Write("disc.toc",
                                    "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 00:00:00 00:01:00\n"
                                    "TRACK AUDIO\nFILE \"a.bin\" 00:01:00 00:10:00\n"
                                    "TRACK AUDIO\nFILE \"a.bin\" 00:11:00 00:10:00\n");
  auto drive = host::VirtualDrive::Image(toc);
  drive->SetAudio(host::audio::AudioEngine::Options{});  // the silent sink: heard on the clock
  RecordingDrive table('J', drive.get());
  os2::InstallDrives(&table);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  const RedBookAddress t1 = RedBook(0, 2, 0), t2 = RedBook(0, 3, 0), t3 = RedBook(0, 13, 0);
  const auto head = [&] {
    RedBookAddress at = 0;
    CdQueryHeadLocation(handle, at);
    EXPECT_EQ(LastDriveResult, 0u);
    return at;
  };
  const auto playing = [&] { return (CdDeviceStatus(handle) & CDSTATUS_PLAYING) != 0; };
  for (const bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "after track 1 ended by itself" : "from a pause in track 1");
    CdPlayAudio(handle, t1, t2);
    ASSERT_EQ(LastDriveResult, 0u);
    if (ended) {
      for (int i = 0; i < 150 && playing(); ++i) std::this_thread::sleep_for(20ms);
      ASSERT_FALSE(playing()) << "track 1 ends";
    } else {
      std::this_thread::sleep_for(200ms);
      CdStopAudio(handle);  // the seek's stop: a pause
    }
    CdPlayAudio(handle, t2, t2);
    EXPECT_EQ(LastDriveResult, 0u) << "an empty range is no error";
    EXPECT_FALSE(playing());
    EXPECT_EQ(head(), t2);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(playing()) << "nothing plays on";
    EXPECT_EQ(head(), t2) << "the head stays on the start";
    CdResumeAudio(handle);
    EXPECT_NE(LastDriveResult, 0u) << "play has ended: nothing to resume";
    EXPECT_FALSE(playing());

    CdStopAudio(handle);
    const auto started = std::chrono::steady_clock::now();
    CdPlayAudio(handle, t2, t3);
    ASSERT_EQ(LastDriveResult, 0u);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(playing());
    const RedBookAddress on = head();
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GT(FramesOfRedBook(on), FramesOfRedBook(t2)) << "track 2 plays from its start";
    EXPECT_LE(FramesOfRedBook(on), FramesOfRedBook(t2) + since.count() * 75 / 1000 + 8)
        << "from its start, not from further on";
    CdStopAudio(handle);
    CdStopAudio(handle);
  }
  CdCloseDrive(handle);
  os2::InstallDrives(nullptr);
  os2::InstallClock(nullptr);
}

}  // namespace
