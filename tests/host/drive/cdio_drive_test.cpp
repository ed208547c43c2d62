/*
 * Tests the libcdio-backed drive without hardware. Two tests call its mapping functions directly
 * with tables of codes and flags. The others put the driver behind a recording table under the
 * letter J, install that table, and go through the Cd calls, which leave their result in
 * LastDriveResult. A cue sheet with a raw file stands in for the disc. The installed table is a
 * local of each test, so it is uninstalled before the test returns.
 */
#include "host/drive/cdio_drive.h"

#include <cdio/cdio.h>
#include <errno.h>
#include <gtest/gtest.h>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "tests/doubles/recording_drive.h"
#include "tests/host/image/image_fixture.h"

namespace {

TEST(CdioDrive, ResultCodesMapOntoOs2Codes) {
  // The -99 row is none of the named codes: an unknown result must fall back to the general
  // failure, not pass as success.
  const struct {
    int code;
    APIRET rc;
  } cdio[] = {{DRIVER_OP_SUCCESS, NO_ERROR},
              {DRIVER_OP_ERROR, ERROR_DRV_GENERAL_FAILURE},
              {DRIVER_OP_UNSUPPORTED, ERROR_DRV_UNKNOWN_COMMAND},
              {DRIVER_OP_UNINIT, ERROR_DRV_NOT_READY},
              {DRIVER_OP_NOT_PERMITTED, ERROR_ACCESS_DENIED},
              {DRIVER_OP_BAD_PARAMETER, ERROR_DRV_INVALID_PARAMETER},
              {DRIVER_OP_BAD_POINTER, ERROR_DRV_INVALID_PARAMETER},
              {DRIVER_OP_NO_DRIVER, ERROR_DRV_NOT_READY},
              {-99, ERROR_DRV_GENERAL_FAILURE}};
  for (const auto& c : cdio) EXPECT_EQ(host::FromCdioResult(c.code), c.rc) << c.code;
  // Several errors share one answer: a missing node and a missing device are both an invalid
  // drive, an empty drive and a busy one are both not ready.
  const struct {
    int error;
    APIRET rc;
  } errnos[] = {{0, NO_ERROR},
                {ENOENT, ERROR_INVALID_DRIVE},
                {ENXIO, ERROR_INVALID_DRIVE},
                {ENOMEDIUM, ERROR_NOT_READY},
                {EBUSY, ERROR_NOT_READY},
                {EACCES, ERROR_ACCESS_DENIED},
                {EIO, ERROR_DRV_GENERAL_FAILURE}};
  for (const auto& e : errnos) EXPECT_EQ(host::FromErrno(e.error), e.rc) << e.error;
}

TEST(CdioDrive, ReadsTheDiscThroughLibcdioImageDrivers) {
  ImageFolder dir;
  dir.Raw("disc.bin", 12000);
  const std::string cue = dir.Write("disc.cue",
                                    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 01:30:00\n");
  host::CdioDrive driver(cue);
  RecordingDrive table('J', &driver);
  os2::InstallDrives(&table);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0) << LastDriveResult;

  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(LastDriveResult, 0u);
  EXPECT_EQ(disc.FirstTrack, 1);
  EXPECT_EQ(disc.LastTrack, 2);
  // The file's 12000 frames last 2:40; the two seconds before the first track move the lead-out to
  // 2:42:00, packed as minute, second and frame from the high byte down.
  EXPECT_EQ(RedBookAddress{disc.LeadOut}, static_cast<RedBookAddress>(2 << 16 | 42 << 8 | 0));  // 12150 frames
  CdAudioTrackInfo track;
  CdQueryAudioTrack(handle, 2, track);
  // Index 01:30:00 counts from the start of the file, so the same two seconds make it 1:32:00 on
  // the disc.
  EXPECT_EQ(RedBookAddress{track.Start}, static_cast<RedBookAddress>(1 << 16 | 32 << 8));
  // The control flags fill the upper four bits; 0x4 among them marks a data track and is clear for
  // audio.
  EXPECT_EQ(track.Control >> 4 & 0x4, 0);
  CdQueryAudioTrack(handle, 3, track);
  EXPECT_EQ(LastDriveResult, ERROR_DRV_INVALID_PARAMETER);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_NO_DISC, 0u);

  // An image cannot play: the audio requests fail with a code, never a crash.
  CdPlayAudio(handle, 0x00000200, 0x00010000);
  EXPECT_NE(LastDriveResult, 0u);
  CdStopAudio(handle);
  EXPECT_NE(LastDriveResult, 0u);
  CdEjectDisc(handle);
  // Play and stop need only fail somehow, but eject must give the exact code that
  // DRIVER_OP_UNSUPPORTED maps onto.
  EXPECT_EQ(LastDriveResult, ERROR_DRV_UNKNOWN_COMMAND);
  EXPECT_EQ(CdDeviceStatus(handle) & CDSTATUS_PLAYING, 0u);

  CdCloseDrive(handle);
  // Closing overwrites the caller's handle with -1, the value a failed open returns.
  EXPECT_EQ(handle, -1);
  os2::InstallDrives(nullptr);
}

TEST(CdioDrive, TrackControlCarriesEveryFlag) {
  // Only CDIO_TRACK_FLAG_TRUE sets a flag bit: the row with UNKNOWN and ERROR yields the
  // four-channel bit alone, and a channel count of -2 adds nothing.
  const struct {
    track_format_t format;
    track_flag_t copy;
    track_flag_t preemphasis;
    int channels;
    std::uint8_t control;
  } cases[] = {
      {TRACK_FORMAT_AUDIO, CDIO_TRACK_FLAG_FALSE, CDIO_TRACK_FLAG_FALSE, 2, 0},
      {TRACK_FORMAT_AUDIO, CDIO_TRACK_FLAG_TRUE, CDIO_TRACK_FLAG_FALSE, 2, TRACK_CONTROL_COPY_PERMITTED},
      {TRACK_FORMAT_AUDIO, CDIO_TRACK_FLAG_FALSE, CDIO_TRACK_FLAG_TRUE, 2, TRACK_CONTROL_PREEMPHASIS},
      {TRACK_FORMAT_AUDIO, CDIO_TRACK_FLAG_UNKNOWN, CDIO_TRACK_FLAG_ERROR, 4, TRACK_CONTROL_FOUR_CHANNEL},
      {TRACK_FORMAT_DATA, CDIO_TRACK_FLAG_TRUE, CDIO_TRACK_FLAG_FALSE, -2,
       TRACK_CONTROL_DATA | TRACK_CONTROL_COPY_PERMITTED},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::TrackControl(c.format, c.copy, c.preemphasis, c.channels), c.control)
        << c.format << " " << c.copy << " " << c.preemphasis << " " << c.channels;
}

TEST(CdioDrive, TrackAnswerCarriesTheCopyPermitBit) {
  ImageFolder dir;
  dir.Raw("disc.bin", 12000);
  const std::string cue = dir.Write("disc.cue",
                                    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS DCP\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 01:30:00\n");
  host::CdioDrive driver(cue);
  RecordingDrive table('J', &driver);
  os2::InstallDrives(&table);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0) << LastDriveResult;
  CdAudioTrackInfo track;
  CdQueryAudioTrack(handle, 1, track);
  EXPECT_EQ(LastDriveResult, 0u);
  // DCP in the cue sheet becomes the copy bit in the upper half, beside the ADR value in the
  // lower; track 2 has no FLAGS line and keeps the ADR alone.
  EXPECT_EQ(track.Control, TRACK_CONTROL_COPY_PERMITTED << 4 | TRACK_ADR_POSITION);
  CdQueryAudioTrack(handle, 2, track);
  EXPECT_EQ(track.Control, TRACK_ADR_POSITION);
  CdCloseDrive(handle);
  os2::InstallDrives(nullptr);
}

TEST(CdioDrive, MissingDeviceFailsTheOpen) {
  host::CdioDrive driver("/dev/zq-no-such-drive");
  RecordingDrive table('J', &driver);
  os2::InstallDrives(&table);
  EXPECT_EQ(CdOpenDrive('J', true), -1);
  EXPECT_EQ(LastDriveResult, ERROR_INVALID_DRIVE);
  os2::InstallDrives(nullptr);
}

}  // namespace
