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

}  // namespace
