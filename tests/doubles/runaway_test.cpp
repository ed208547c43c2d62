// The test world's guards against a runaway program: they must fail the test
// with a message and end the program, and stay quiet for one that sleeps.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "os2/scan_codes.h"
#include "tests/doubles/platform.h"

namespace {

class Runaway : public PlatformTest {
 protected:
  // The key a program would read now, or 0 when none is waiting.
  static std::uint8_t KeyNow() {
    KBDKEYINFO key{};
    KbdPeek(&key, 0);
    return (key.fbStatus & KBDTRF_FINAL_CHAR_IN) != 0 ? key.chScan : 0;
  }
  static void PollKeys(std::uint64_t times) {
    KBDKEYINFO key{};
    for (std::uint64_t i = 0; i < times; ++i) KbdPeek(&key, 0);
  }
  static void AskStatus(std::int32_t handle, std::uint64_t times) {
    for (std::uint64_t i = 0; i < times; ++i) CdDeviceStatus(handle);
  }
};

TEST_F(Runaway, KeyPollsWithoutTheClockMovingFailAndBringAltX) {
  keyboard.Press(1'000'000, keys::Char('q'));
  EXPECT_NONFATAL_FAILURE(PollKeys(StallWatch::kCallsAtOneTime), "a loop that never sleeps");
  EXPECT_EQ(KeyNow(), SCAN_ALT_X) << "the program is sent Alt-X at once";
}

// The drive's limits are cut down here: its requests are costly to record.
constexpr std::uint64_t kDriveCalls = 1000;
constexpr std::size_t kDriveKept = 5000;

TEST_F(Runaway, DriveRequestsWithoutTheClockMovingFailAndBringAltX) {
  drive.SetRunawayLimits(kDriveCalls, kDriveKept);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  EXPECT_NONFATAL_FAILURE(AskStatus(handle, kDriveCalls), "a loop that never sleeps");
  EXPECT_EQ(KeyNow(), SCAN_ALT_X) << "the drive has the keyboard end the program";
  CdCloseDrive(handle);
}

TEST_F(Runaway, AProgramThatSleepsIsNeverStopped) {
  drive.SetRunawayLimits(kDriveCalls, kDriveKept);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  for (int step = 0; step < 3; ++step) {
    PollKeys(StallWatch::kCallsAtOneTime - 1);
    AskStatus(handle, kDriveCalls - 1);
    clock.Sleep(1);
  }
  EXPECT_EQ(KeyNow(), 0);
  CdCloseDrive(handle);
}

TEST_F(Runaway, TheRecordIsBoundedAndARunThatFillsItFails) {
  drive.SetRunawayLimits(kDriveCalls, kDriveKept);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  const auto fill = [&] {
    for (std::size_t i = 0; i < kDriveKept + 10; ++i) {
      if (i % 100 == 0) clock.Sleep(1);
      CdDeviceStatus(handle);
    }
  };
  EXPECT_NONFATAL_FAILURE(fill(), "a run that does not end");
  EXPECT_EQ(drive.requests.size(), kDriveKept);
  EXPECT_EQ(KeyNow(), SCAN_ALT_X);
  drive.Clear();
  CdDeviceStatus(handle);
  EXPECT_EQ(drive.requests.size(), 1u) << "recording again after a Clear";
  CdCloseDrive(handle);
}

TEST_F(Runaway, AProgramThatDoesNotEndOnAltXIsAborted) {
  drive.SetRunawayLimits(kDriveCalls, kDriveKept);
  // The failure is reported first; then the loop goes on regardless.
  EXPECT_DEATH(
      {
        ::testing::TestPartResultArray failures;
        ::testing::ScopedFakeTestPartResultReporter quiet(&failures);
        PollKeys(2 * StallWatch::kCallsAtOneTime);
      },
      "Alt-X or not");
  EXPECT_DEATH(
      {
        ::testing::TestPartResultArray failures;
        ::testing::ScopedFakeTestPartResultReporter quiet(&failures);
        std::int32_t handle = CdOpenDrive('J', true);
        AskStatus(handle, 2 * kDriveCalls);
      },
      "after the program was asked to end");
}

}  // namespace
