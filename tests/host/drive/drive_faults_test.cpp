/*
 * Checks the reader of the fault settings text and the FaultyDrive that wraps another drive. The
 * parser is run over a table of good and bad texts. The wrapper is driven through the platform's
 * own Cd calls, and the trace file it leaves is read back, so the lines are checked as they reach
 * the disk.
 */
#include "host/drive/drive_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "host/drive/faulty_drive.h"
#include "host/drive/virtual_drive.h"
#include "tests/doubles/recording_drive.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/host/image/image_fixture.h"

namespace {

TEST(DriveFaults, ParsesItemsAndNamesTheBadOne) {
  struct Case {
    const char* text;
    bool ok;
    int fail;
    int stall;
    unsigned seed;
  };
  const Case cases[] = {
      {"", true, 0, 0, 1},
      {"fail=10", true, 10, 0, 1},
      {"stall=5,fail=100,seed=3", true, 100, 5, 3},
      {"stall=10000", true, 0, 10000, 1},
      {"fail=101", false, 0, 0, 0},
      {"fail=-1", false, 0, 0, 0},
      {"fail=", false, 0, 0, 0},
      {"fail", false, 0, 0, 0},
      {"fail=1x", false, 0, 0, 0},
      {"stall=10001", false, 0, 0, 0},
      {"stall= 5", false, 0, 0, 0},
      {"seed=99999999999", false, 0, 0, 0},
      {"fail=10,,stall=1", false, 0, 0, 0},
      {"hang=3", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    host::DriveFaults faults;
    // 77 is a value no row expects. After a bad text it must still stand, and after a good one
    // such as "stall=10000" it must have become 0: items the text does not name go back to their
    // defaults.
    faults.failPercent = 77;
    std::string error;
    EXPECT_EQ(host::ParseDriveFaults(c.text, faults, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(faults.failPercent, c.fail) << c.text;
      EXPECT_EQ(faults.stallMs, c.stall) << c.text;
      EXPECT_EQ(faults.seed, c.seed) << c.text;
    } else {
      EXPECT_EQ(faults.failPercent, 77) << c.text << ": a bad text changes nothing";
      EXPECT_NE(error.find("ZEMBROVALITHQUARNEX_FAULTS: bad item"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST(FaultyDrive, TracesEveryOpenAndRequestByItsNumbers) {
  VirtualClock clock;
  os2::InstallClock(&clock);
  ImageFolder dir;
  auto inner = host::VirtualDrive::Holding(host::DemoDisc());
  host::FaultyDrive faulty(*inner);
  std::string error;
  ASSERT_TRUE(faulty.SetTrace(dir.Path("trace"), error)) << error;
  RecordingDrive table('J', &faulty);
  os2::InstallDrives(&table);
  std::int32_t handle = CdOpenDrive('J', true);
  ASSERT_GT(handle, 0);
  CdDeviceStatus(handle);
  CdStopAudio(handle);
  CdCloseDrive(handle);
  os2::InstallDrives(nullptr);
  os2::InstallClock(nullptr);

  std::ifstream in(dir.Path("trace"));
  std::vector<std::string> lines;
  // Only what follows the first space is compared, so the leading field of a line may vary from
  // run to run.
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  // Open, status and stop give one line each, in call order; the close gives none.
  EXPECT_EQ(lines, (std::vector<std::string>{"open 00 00", "ioctl 80 60", "ioctl 81 51"}));
}

TEST(FaultyDrive, RefusesATraceThatIsNotARegularFile) {
  ImageFolder dir;
  // Opening a FIFO to write normally waits for a reader, and there is none here, so a plain open
  // would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  auto inner = host::VirtualDrive::Demo();
  host::FaultyDrive faulty(*inner);
  std::string error;
  EXPECT_FALSE(faulty.SetTrace(dir.Path("fifo"), error)) << "a FIFO must not block the program";
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(faulty.SetTrace(dir.Path("no-such-folder/trace"), error));
}

}  // namespace
