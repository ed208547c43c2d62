// The stand-in drive's time (ZQFAKECD_TIMING), through libcdio and the raw
// pass-through: the spin-up and what each kind of call says meanwhile, the
// cost of commands, seeks and reads, and the faults on top.
#include <gtest/gtest.h>
#include <linux/cdrom.h>

#include <string>

#include "tests/fakecd/fakecd_harness.h"

namespace fakecd::testing {
namespace {

class TimingTest : public ::testing::Test {
 protected:
  ProbeRun Probe(const std::string& timing, const std::vector<std::string>& commands, const std::string& faults = "") {
    return RunProbe({{"ZQFAKECD_DISC", disc_.cue()}, {"ZQFAKECD_TIMING", timing}, {"ZQFAKECD_FAULTS", faults}},
                    commands);
  }
  PositionDisc disc_;
};

TEST_F(TimingTest, ASpinningDiscIsBecomingReadyAndTheTableWaitsForIt) {
  const ProbeRun run = Probe("spinup=600", {"status", "sgread:0:1", "open", "toc", "status", "read:0:1"});
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_DRIVE_NOT_READY) << "spinning up";
  const std::string sg = run.Line("sgread");
  EXPECT_EQ(Field(sg, "key"), 2) << sg;
  EXPECT_NE(sg.find("asc=0x04"), std::string::npos) << sg;
  EXPECT_LT(Field(sg, "ms"), 300) << "the pass-through answers at once";
  // The kernel holds its own table ioctls, trying every 2 s.
  const std::string toc = run.Line("toc");
  EXPECT_NE(toc.find("toc 1 3 0 300 600 leadout 900"), std::string::npos) << toc;
  EXPECT_GE(Field(toc, "ms"), 1500) << toc;
  EXPECT_EQ(Field(run.Lines("status").at(1), "code"), CDS_DISC_OK);
  EXPECT_EQ(Field(run.Line("read"), "rc"), 0);
}

TEST_F(TimingTest, InstantIsTheDefault) {
  const ProbeRun run = Probe("", {"status", "open", "toc", "read:0:16", "read:500:16"});
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_DISC_OK);
  for (const char* line : {"status", "open", "toc", "read 0", "read 500"})
    EXPECT_LT(Field(run.Line(line), "ms"), 100) << line;
}

TEST_F(TimingTest, CommandsSeeksAndReadsTakeTheirTime) {
  // At 2 times the audio rate 16 sectors take 107 ms; a seek 300 ms and
  // the read after it 100 ms more; every command at least 40 ms.
  const ProbeRun run = Probe("command=40,seek=300,settle=100,speed=2", {"open", "status", "read:0:16", "read:16:16",
                                                                        "read:500:16", "read:516:2", "play:150:300"});
  EXPECT_GE(Field(run.Line("status"), "ms"), 40);
  EXPECT_LT(Field(run.Line("status"), "ms"), 150);
  const long on = Field(run.Line("read 16 16"), "ms");
  EXPECT_GE(on, 106);
  EXPECT_LT(on, 300) << "on from where the head is: no seek";
  EXPECT_GE(Field(run.Line("read 500 16"), "ms"), 300 + 100 + 106);
  const long small = Field(run.Line("read 516 2"), "ms");
  EXPECT_GE(small, 40) << "a short read takes a command's time";
  EXPECT_LT(small, 250) << "and no seek";
  EXPECT_GE(Field(run.Line("play"), "ms"), 300) << "play seeks to where it starts";
}

TEST_F(TimingTest, FaultsComeOnTop) {
  const ProbeRun run = Probe("command=30", {"status", "status"}, "delay=50");
  EXPECT_GE(Field(run.Lines("status").at(1), "ms"), 80);
}

TEST_F(TimingTest, AMistakeIsOneLineAndTheDriveAnswersAtOnce) {
  const ProbeRun run = Probe("slow-usb,seek=fast", {"status"});
  EXPECT_NE(run.errors.find("ZQFAKECD_TIMING \"seek=fast\""), std::string::npos) << run.errors;
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_DISC_OK);
  EXPECT_LT(Field(run.Line("status"), "ms"), 100) << "a slow drive takes 120 ms over the open and the ioctl";
}

}  // namespace
}  // namespace fakecd::testing
