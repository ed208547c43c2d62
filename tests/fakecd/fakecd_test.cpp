// The stand-in drive as libcdio sees it: the table of contents, the audio,
// the CD-Text, analogue play, an empty drive and the tray.
#include <gtest/gtest.h>
#include <linux/cdrom.h>

#include <string>

#include "host/image/disc_image.h"
#include "tests/fakecd/fakecd_harness.h"

namespace fakecd::testing {
namespace {

class FakeDriveTest : public ::testing::Test {
 protected:
  // Each call starts a new probe process, so a test that depends on earlier commands has to put
  // them in one list.
  ProbeRun Probe(const std::vector<std::string>& commands, const std::string& faults = "") {
    return RunProbe({{"ZQFAKECD_DISC", disc_.cue()}, {"ZQFAKECD_FAULTS", faults}}, commands);
  }
  // Files named here lie in the disc's temporary folder, so PositionDisc removes them at the end
  // of the test.
  std::string File(const std::string& name) const { return disc_.folder() + "/" + name; }
  PositionDisc disc_;
};

TEST_F(FakeDriveTest, TableOfContentsIsTheImageModels) {
  std::string reason;
  const auto image = host::ReadDiscImage(disc_.cue(), reason);
  ASSERT_TRUE(image) << reason;
  ASSERT_EQ(image->toc.tracks.size(), 3u);

  const ProbeRun run = Probe({"open", "toc", "rawtoc", "discstatus"});
  std::string toc = "toc 1 3";
  std::string raw = "rawtoc";
  for (const auto& track : image->toc.tracks) {
    // The image model counts from the start of the lead-in, libcdio from LBA 0: track 2 is 450 in
    // the one and 300 in the other, printed by rawtoc as 300/450.
    toc += " " + std::to_string(track.start - LEAD_IN_FRAMES);
    raw += " " + std::to_string(track.start - LEAD_IN_FRAMES) + "/" + std::to_string(track.start);
  }
  const std::uint32_t leadOut = image->toc.leadOut;
  toc += " leadout " + std::to_string(leadOut - LEAD_IN_FRAMES) + " last " + std::to_string(leadOut - LEAD_IN_FRAMES);
  raw += " " + std::to_string(leadOut - LEAD_IN_FRAMES) + "/" + std::to_string(leadOut);
  // Only the start is compared, as each line ends with its time. Asking for toc does not find
  // rawtoc, since Line matches at the beginning.
  EXPECT_EQ(run.Line("toc").substr(0, toc.size()), toc) << run.Line("toc");
  EXPECT_EQ(run.Line("rawtoc").substr(0, raw.size()), raw) << run.Line("rawtoc");
  // The fixture's own figures, so that both cannot be wrong together.
  EXPECT_EQ(image->toc.tracks[1].start, 450u);
  // Lead-in plus the 600 sectors of the .bin and the 300 of the WAVE file.
  EXPECT_EQ(leadOut, 150u + 900u);
  EXPECT_EQ(Field(run.Line("discstatus"), "code"), CDS_AUDIO);
}

TEST_F(FakeDriveTest, AudioSectorsAreTheImagesBytes) {
  struct Case {
    int lba;
    int count;
  };
  // The disc's start, across the .bin's end into the WAVE file (and from
  // track 2 into track 3), the disc's last sectors, track 2's pregap.
  const Case cases[] = {{0, 3}, {597, 6}, {897, 3}, {220, 25}};
  std::vector<std::string> commands{"open"};
  // The same sectors are read by three routes, each into a file named after the route and the LBA,
  // so no read overwrites another's result. The 25 sectors from 220 cross into the pregap at 225.
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.lba);
    commands.push_back("read:" + n + ":" + std::to_string(c.count) + ":" + File("cdio-" + n));
    commands.push_back("readaudio:" + n + ":" + std::to_string(c.count) + ":" + File("ioctl-" + n));
    commands.push_back("sgread:" + n + ":" + std::to_string(c.count) + ":" + File("sg-" + n));
  }
  commands.push_back("read:899:2");  // past the lead-out
  const ProbeRun run = Probe(commands);
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.lba);
    const auto expected = PositionDisc::Expected(c.lba, c.count);
    EXPECT_EQ(ReadBytes(File("cdio-" + n)), expected) << "cdio_read_audio_sectors from " << n;
    EXPECT_EQ(ReadBytes(File("ioctl-" + n)), expected) << "CDROMREADAUDIO from " << n;
    EXPECT_EQ(ReadBytes(File("sg-" + n)), expected) << "SG_IO READ CD from " << n;
  }
  EXPECT_NE(Field(run.Line("read 899"), "rc"), 0) << run.Line("read 899");
}

TEST_F(FakeDriveTest, CdTextIsTheSheetsTitlesAndPerformers) {
  const ProbeRun run = Probe({"open", "cdtext"});
  // Sent as ISO 8859-1, as the packs declare, and given back by libcdio in UTF-8.
  EXPECT_EQ(Text(run.Line("cdtext")),
            "cdtext title=Caf\xC3\xA9 Album|performer=The Fakes|1=One/Ann|2=Two/Bo|3=Three/Cy")
      << run.errors;
}

TEST_F(FakeDriveTest, PlayMovesOnTheClockPausesAndResumes) {
  const ProbeRun run = Probe({"open", "play:150:1050", "sleep:400", "sub", "pause", "sub", "sleep:300", "sub", "resume",
                              "sleep:200", "sub", "stop", "sub"});
  // Five sub commands: playing, just paused, still paused 300 ms later, resumed, stopped. The
  // checks below index them in that order.
  const auto subs = run.Lines("sub");
  ASSERT_EQ(subs.size(), 5u) << run.errors;
  EXPECT_EQ(Field(run.Line("play"), "rc"), 0);
  // 0.4 s at 75 frames a second is 30 frames; the sleep may run long.
  EXPECT_EQ(Field(subs[0], "status"), CDROM_AUDIO_PLAY);
  // One frame is allowed for rounding down; the upper bound leaves room for 0.8 s in all.
  EXPECT_GE(Field(subs[0], "abs"), 150 + 29);
  EXPECT_LE(Field(subs[0], "abs"), 150 + 60);
  // Track 1 starts at absolute frame 150, so its relative time is the distance from there.
  EXPECT_EQ(Field(subs[0], "rel"), Field(subs[0], "abs") - 150);
  EXPECT_EQ(Field(subs[0], "track"), 1);
  // Paused: the head stays put however long it is paused.
  EXPECT_EQ(Field(subs[1], "status"), CDROM_AUDIO_PAUSED);
  EXPECT_EQ(Field(subs[2], "status"), CDROM_AUDIO_PAUSED);
  EXPECT_EQ(Field(subs[2], "abs"), Field(subs[1], "abs"));
  // Resumed from there.
  EXPECT_EQ(Field(subs[3], "status"), CDROM_AUDIO_PLAY);
  EXPECT_GE(Field(subs[3], "abs"), Field(subs[1], "abs") + 14);
  EXPECT_EQ(Field(subs[4], "status"), CDROM_AUDIO_NO_STATUS);
}

TEST_F(FakeDriveTest, PlayEndsOnceAndThePregapCountsDown) {
  // Ten frames last about 133 ms, so the first play is over well before the 300 ms sleep ends.
  const ProbeRun run = Probe({"open", "play:150:160", "sleep:300", "sub", "sub", "play:380:500", "sub",
                              "play:1049:1060", "volume:100:50", "getvolume"});
  const auto subs = run.Lines("sub");
  ASSERT_EQ(subs.size(), 3u) << run.errors;
  EXPECT_EQ(Field(subs[0], "status"), CDROM_AUDIO_COMPLETED);
  // The end address is exclusive: a play to 160 stops on 159.
  EXPECT_EQ(Field(subs[0], "abs"), 159);
  EXPECT_EQ(Field(subs[1], "status"), CDROM_AUDIO_NO_STATUS);  // said once
  // Track 2's pregap runs from 375 to 450: track 2, index 0, 70 frames to go.
  EXPECT_EQ(Field(subs[2], "track"), 2);
  EXPECT_EQ(Field(subs[2], "index"), 0);
  // 450 - 380 = 70, exact only because sub follows the play within one frame, about 13 ms.
  EXPECT_EQ(Field(subs[2], "rel"), 70);
  const auto plays = run.Lines("play");
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(Field(plays[0], "rc"), 0);
  EXPECT_EQ(Field(plays[1], "rc"), 0);
  // 1049 is the last frame before the lead-out at 1050, so the start is valid and the end is not.
  EXPECT_NE(Field(plays[2], "rc"), 0) << "a play past the lead-out";
  EXPECT_EQ(run.Line("getvolume").substr(0, 20), "getvolume rc=0 100 5");
}

TEST(FakeDriveEmpty, NoDiscIsAnEmptyDrive) {
  const ProbeRun run =
      RunProbe({{"ZQFAKECD_DISC", ""}}, {"open", "status", "toc", "read:0:1", "sgread:0:1", "blockopen"});
  EXPECT_EQ(Text(run.Line("open")), "open ok");  // a drive opens without a disc
  EXPECT_EQ(Field(run.Line("status"), "code"), CDS_NO_DISC);
  EXPECT_EQ(Text(run.Line("toc")), "toc none");
  EXPECT_NE(Field(run.Line("read"), "rc"), 0);
  // NOT READY, MEDIUM NOT PRESENT.
  EXPECT_EQ(Field(run.Line("sgread"), "key"), 2);
  // The code is printed in hex, which Field cannot parse, so the text is searched.
  EXPECT_NE(run.Line("sgread").find("asc=0x3a"), std::string::npos) << run.Line("sgread");
  // blockopen opens without O_NONBLOCK, and so is refused where the open command succeeded.
  EXPECT_EQ(Field(run.Line("blockopen"), "errno"), ENOMEDIUM);
}

TEST_F(FakeDriveTest, EjectEmptiesTheDriveAndTheTrayOrTheFileBringsItBack) {
  // Ejected as the player does, by path, while its own handles are open.
  const ProbeRun run =
      Probe({"open", "status", "eject", "status", "destroy", "open", "toc", "close", "status", "destroy", "open", "toc",
             "eject", "touch:" + disc_.cue(), "status", "destroy", "open", "toc"});
  // Status is asked before the eject, after it, after the tray closes and after the sheet is
  // touched; the table in the last three of these states. Each table is read through a new handle,
  // opened after the change.
  const auto statuses = run.Lines("status");
  const auto tocs = run.Lines("toc");
  ASSERT_EQ(statuses.size(), 4u);
  ASSERT_EQ(tocs.size(), 3u);
  EXPECT_EQ(Field(statuses[0], "code"), CDS_DISC_OK);
  EXPECT_EQ(Field(run.Lines("eject")[0], "rc"), 0);
  EXPECT_EQ(Field(statuses[1], "code"), CDS_TRAY_OPEN);
  EXPECT_EQ(Text(tocs[0]), "toc none");
  EXPECT_EQ(Field(statuses[2], "code"), CDS_DISC_OK);
  EXPECT_EQ(tocs[1].substr(0, 7), "toc 1 3");
  EXPECT_EQ(Field(run.Lines("eject")[1], "rc"), 0);
  EXPECT_EQ(Field(statuses[3], "code"), CDS_DISC_OK) << "a new version of the sheet is a disc put in";
  EXPECT_EQ(tocs[2].substr(0, 7), "toc 1 3");
}

TEST(FakeDriveOthers, ProgramsThatNeverTouchTheDeviceWorkAsBefore) {
  char folder[] = "/tmp/zqfakecd-sh-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The steps are joined by &&, so the first that fails cuts off the output and the missing lines
  // show where. They cover creating, reading, listing and removing a file, a path that does not
  // exist, and the device's own path, which must look like a block device.
  const std::string script = std::string("cd ") + folder +
                             " && echo hello > out && cat out && ls && test -b /dev/zqfakecd && echo block"
                             " && { test -e /no/such/file || echo missing; } && rm out";
  const ProbeRun run = RunPreloaded({{"ZQFAKECD_DISC", ""}}, {"/bin/bash", "-c", script});
  EXPECT_EQ(run.lines, (std::vector<std::string>{"hello", "out", "block", "missing"})) << run.errors;
  EXPECT_EQ(run.errors, "");
  // Works only on an empty folder, which the script's last step, rm out, leaves behind.
  rmdir(folder);
}

}  // namespace
}  // namespace fakecd::testing
