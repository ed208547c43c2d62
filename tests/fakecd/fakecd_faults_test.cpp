// The faults the stand-in drive shows when told to (ZQFAKECD_FAULTS),
// through libcdio and the raw pass-through.
#include <gtest/gtest.h>
#include <linux/cdrom.h>

#include <string>

#include "tests/fakecd/fakecd_harness.h"

namespace fakecd::testing {
namespace {

// Gives each test its own position disc. Probe runs the commands with that disc and the fault text
// in the environment, and the tests judge by the lines and errors that come back.
class FaultTest : public ::testing::Test {
 protected:
  ProbeRun Probe(const std::string& faults, const std::vector<std::string>& commands) {
    return RunProbe({{"ZQFAKECD_DISC", disc_.cue()}, {"ZQFAKECD_FAULTS", faults}}, commands);
  }
  PositionDisc disc_;
};

TEST_F(FaultTest, DelaySlowsEveryCall) {
  const ProbeRun run = Probe("delay=80", {"status", "status", "readaudio:0:1"});
  const auto statuses = run.Lines("status");
  ASSERT_EQ(statuses.size(), 2u);
  // The commands name no open, so the first status opens the drive as well and pays the 80 ms
  // twice; the second pays it once. Only lower bounds are checked, as a busy machine can add time.
  EXPECT_GE(Field(statuses[0], "ms"), 160) << "the open and the ioctl";
  EXPECT_GE(Field(statuses[1], "ms"), 80);
  EXPECT_EQ(Field(statuses[1], "code"), CDS_DISC_OK);
  EXPECT_GE(Field(run.Line("readaudio"), "ms"), 80);
  EXPECT_EQ(Field(run.Line("readaudio"), "rc"), 0);
}

TEST_F(FaultTest, HangHoldsOnlyTheCallingThreadThenAnswers) {
  // libcdio reads the table in six calls, each of them held.
  const ProbeRun run = Probe("hang=toc:0.15", {"status", "hangcheck"});
  const std::string line = run.Line("hangcheck");
  // A hold of 0.15 s is 150 ms, so six calls take at least 900 ms.
  EXPECT_GE(Field(line, "toc_ms"), 6 * 150) << line;
  // Less than a single hold, which shows that the status call did not wait behind the table read.
  EXPECT_LT(Field(line, "status_ms"), 100) << line;
  EXPECT_EQ(Field(line, "status"), CDS_DISC_OK);
  EXPECT_NE(line.find("toc 1 3 0 300 600 leadout 900"), std::string::npos) << line;
}

TEST_F(FaultTest, HangOfAnotherKindLeavesTheseAlone) {
  // No eject is among the commands, so a hold of 5 seconds showing up here would break the 1000 ms
  // bound.
  const ProbeRun run = Probe("hang=eject:5", {"open", "toc", "read:0:1"});
  EXPECT_LT(Field(run.Line("toc"), "ms"), 1000);
  EXPECT_EQ(Field(run.Line("read"), "rc"), 0);
}

TEST_F(FaultTest, BadSectorsFailExactlyTheirRange) {
  std::vector<std::string> commands{"open"};
  // The bad range includes both ends, so 197 to 205 tries three good sectors on either side of
  // 200, 201 and 202.
  for (int lba = 197; lba <= 205; ++lba) commands.push_back("read:" + std::to_string(lba) + ":1");
  // The read of 11 from 190 ends on 200, the first bad sector, while the one from 203 starts just
  // past the last.
  commands.insert(commands.end(), {"read:190:11", "read:203:10", "readaudio:201:1", "sgread:198:5"});
  const ProbeRun run = Probe("bad=200-202", commands);
  for (int lba = 197; lba <= 205; ++lba) {
    // The closing space matters: without it, "read 203 1" would also fit the line of the later
    // "read 203 10".
    const std::string line = run.Line("read " + std::to_string(lba) + " 1 ");
    const bool bad = lba >= 200 && lba <= 202;
    EXPECT_EQ(Field(line, "rc") != 0, bad) << line;
  }
  EXPECT_NE(Field(run.Line("read 190 11"), "rc"), 0) << "a read that reaches into the range";
  EXPECT_EQ(Field(run.Line("read 203 10"), "rc"), 0);
  EXPECT_EQ(Field(run.Line("readaudio 201"), "errno"), EIO);
  // MEDIUM ERROR at 200; the two good sectors before it came over.
  const std::string sg = run.Line("sgread");
  EXPECT_EQ(Field(sg, "key"), 3) << sg;
  EXPECT_NE(sg.find("asc=0x11"), std::string::npos) << sg;
  EXPECT_EQ(Field(sg, "info"), 200) << sg;
  // Five sectors from 198 were asked for and two arrived, so three of 2352 bytes each, 7056 in
  // all, are left over.
  EXPECT_EQ(Field(sg, "resid"), 3 * 2352) << sg;
}

TEST_F(FaultTest, RemoveTakesTheDiscOutAfterItsTime) {
  // The first status and toc must come before 0.4 s have passed, and the sleep of 500 ms alone
  // goes beyond that. The second toc uses a newly opened handle, so it cannot be answered from a
  // table read while the disc was in.
  const ProbeRun run = Probe("remove=0.4", {"open", "status", "toc", "sleep:500", "status", "destroy", "open", "toc"});
  const auto statuses = run.Lines("status");
  const auto tocs = run.Lines("toc");
  ASSERT_EQ(statuses.size(), 2u);
  ASSERT_EQ(tocs.size(), 2u);
  EXPECT_EQ(Field(statuses[0], "code"), CDS_DISC_OK);
  EXPECT_EQ(Text(tocs[0]).substr(0, 7), "toc 1 3");
  EXPECT_EQ(Field(statuses[1], "code"), CDS_NO_DISC);
  EXPECT_EQ(Text(tocs[1]), "toc none");
}

TEST_F(FaultTest, NoAudioRefusesDigitalReadsButPlays) {
  const ProbeRun run =
      Probe("noaudio", {"open", "toc", "read:0:1", "readaudio:0:1", "sgread:0:1", "play:150:300", "sub"});
  EXPECT_EQ(Text(run.Line("toc")).substr(0, 7), "toc 1 3");
  // All three ways of reading sectors must be refused, while the table, play and the sub-channel
  // status go on working.
  EXPECT_NE(Field(run.Line("read"), "rc"), 0);
  EXPECT_NE(Field(run.Line("readaudio"), "rc"), 0);
  EXPECT_EQ(Field(run.Line("sgread"), "key"), 5) << "ILLEGAL REQUEST";
  EXPECT_EQ(Field(run.Line("play"), "rc"), 0);
  EXPECT_EQ(Field(run.Line("sub"), "status"), CDROM_AUDIO_PLAY);
}

TEST_F(FaultTest, AMistakeInTheFaultsIsOneLineAndNoFaults) {
  // The delay is well formed, yet the mistake in the second part drops both. The message quotes
  // only the part that is wrong.
  const ProbeRun run = Probe("delay=10,hang=tocs:1", {"status"});
  EXPECT_EQ(run.errors,
            "zqfakecd: ZQFAKECD_FAULTS \"hang=tocs:1\": hang's CALL is one of open, status, toc, read, play, eject; "
            "no faults are shown\n");
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_DISC_OK);
}

// The drive must still open and answer: a bad path gives the same status as no disc, with the
// reason on one line of standard error.
TEST(FaultDisc, AnImageThatCannotBeReadIsAnEmptyDriveAndOneLine) {
  const ProbeRun run = RunProbe({{"ZQFAKECD_DISC", "/no/such/album.cue"}}, {"status", "open", "toc"});
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_NO_DISC);
  EXPECT_EQ(Text(run.Line("toc")), "toc none");
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  // Searching backwards from position 0 can match only at the start, so this asks for the prefix.
  EXPECT_EQ(run.errors.rfind("zqfakecd: ", 0), 0u) << run.errors;
}

}  // namespace
}  // namespace fakecd::testing
