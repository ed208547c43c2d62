/*
 * Checks opening, closing and raw requests against the drive double, with LastDriveResult as the
 * shared record of how the latest call went. Tests that expect a certain result first leave a
 * different one behind or provoke a failure, so that a stale value cannot pass. Handles go to
 * CdCloseDrive by reference, and a successful close sets them to -1.
 */
#include "cdrom/transport.h"

#include <gtest/gtest.h>

#include "cdrom/commands.h"
#include "tests/doubles/platform.h"

namespace {

using TransportTest = PlatformTest;

TEST_F(TransportTest, UnknownLetterFails) {
  // Without this an error left by an earlier call could satisfy the check below.
  LastDriveResult = 0;
  EXPECT_EQ(CdOpenDrive('Q', true), -1);
  EXPECT_NE(LastDriveResult, 0u);
  EXPECT_EQ(CdOpenDrive('\0', true), -1);
  EXPECT_EQ(CdOpenDrive('?', true), -1);
}

TEST_F(TransportTest, LetterReachesTheDriveTableAsTyped) {
  std::int32_t h = CdOpenDrive('j', true);
  EXPECT_GT(h, 0);
  ASSERT_FALSE(drive.lettersAsked.empty());
  EXPECT_EQ(drive.lettersAsked.back(), 'j');
  CdCloseDrive(h);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(LastDriveResult, 0u);
}

TEST_F(TransportTest, ClosingMinusOneStillAsksTheSystem) {
  std::int32_t h = -1;
  CdCloseDrive(h);
  EXPECT_EQ(LastDriveResult, ERROR_INVALID_HANDLE);
  EXPECT_EQ(h, -1);
  std::int32_t stale = 42;
  CdCloseDrive(stale);
  EXPECT_EQ(stale, 42) << "a failed close leaves the variable as it was";
}

TEST_F(TransportTest, SuccessAfterFailureClearsTheResult) {
  // Leaves an error behind on purpose, for the later success to overwrite.
  CdStopAudio(-1);
  EXPECT_EQ(LastDriveResult, ERROR_INVALID_HANDLE);
  std::int32_t h = CdOpenDrive('J', true);
  CdStopAudio(h);
  EXPECT_EQ(LastDriveResult, 0u);
  CdCloseDrive(h);
}

TEST_F(TransportTest, IOCtlUsesTheCategoryOfItsEntryPoint) {
  std::int32_t h = CdOpenDrive('J', false);
  CdParamPacket p{};
  std::uint8_t data[8] = {};
  EXPECT_EQ(CdDriveIOCtl(h, CDROMDISK_DEVICESTATUS, &p, sizeof p, data, sizeof data), 0u);
  // Passes a length of 6 with an 8-byte buffer, to show that the length given is what reaches the
  // drive.
  EXPECT_EQ(CdAudioIOCtl(h, CDROMAUDIO_GETAUDIODISK, &p, sizeof p, data, 6), 0u);
  ASSERT_EQ(drive.requests.size(), 2u);
  EXPECT_EQ(drive.requests[0].category, IOCTL_CDROMDISK);
  EXPECT_EQ(drive.requests[1].category, IOCTL_CDROMAUDIO);
  EXPECT_EQ(drive.requests[1].dataIn.size(), 6u);
  CdCloseDrive(h);
}

}  // namespace
