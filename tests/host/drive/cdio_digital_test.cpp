// A real drive played digitally, through the stand-in drive: the probe sets
// the drive up from the settings as the program does, with the library
// preloaded, and the WAV sink records exactly what a listener would hear
// (the level rising over its first few milliseconds).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/audio/engine_core.h"
#include "host/audio/level_ramp.h"
#include "tests/fakecd/fakecd_harness.h"

namespace {

using fakecd::testing::Field;
using fakecd::testing::PositionDisc;
using fakecd::testing::ProbeRun;
using fakecd::testing::RunProbe;

constexpr std::uint32_t kLeadIn = 150;
constexpr std::size_t kWavHeader = 44;
// The drive's audio status in the Q sub-channel.
constexpr long kAudioPlaying = 0x11;
constexpr long kAudioPaused = 0x12;

std::vector<std::uint8_t> Heard(const std::string& wav) {
  std::vector<std::uint8_t> bytes = fakecd::testing::ReadBytes(wav);
  if (bytes.size() <= kWavHeader) return {};
  return {bytes.begin() + kWavHeader, bytes.end()};
}

// The sectors [lba, lba + count) with the sectors of `silent` as zeros.
std::vector<std::uint8_t> Expected(int lba, int count, int silentFrom = -1, int silentTo = -1) {
  std::vector<std::uint8_t> bytes = PositionDisc::Expected(lba, count);
  for (int sector = silentFrom; sector >= 0 && sector <= silentTo; ++sector)
    std::fill_n(bytes.begin() + (sector - lba) * 2352, 2352, 0);
  return bytes;
}

// What a play of `bytes` sounds like: its first samples rise from silence.
std::vector<std::uint8_t> Rising(std::vector<std::uint8_t> bytes) {
  const std::size_t ramp = host::audio::EngineCore::Params{}.rampSamples;
  std::vector<std::int16_t> pcm(2 * ramp);
  for (std::size_t i = 0; i < pcm.size() && 2 * i + 1 < bytes.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  host::audio::FadeIn(pcm.data(), ramp, 0, ramp);
  for (std::size_t i = 0; i < pcm.size() && 2 * i + 1 < bytes.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(pcm[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm[i]) >> 8);
  }
  return bytes;
}

std::string Play(int lba, int count) {
  return "play:" + std::to_string(kLeadIn + lba) + ":" + std::to_string(kLeadIn + lba + count);
}

bool HasNote(const ProbeRun& run, const std::string& words) {
  for (const std::string& line : run.Lines("note "))
    if (line.find(words) != std::string::npos) return true;
  return false;
}

struct DiscRun {
  PositionDisc disc;
  std::string wav = disc.folder() + "/heard.wav";
  ProbeRun Run(std::map<std::string, std::string> env, const std::vector<std::string>& commands) {
    env.emplace("ZQFAKECD_DISC", disc.cue());
    env.emplace("ZEMBROVALITHQUARNEX_AUDIO", "wav:" + wav);
    return RunProbe(env, commands);
  }
};

// Sectors 580-619 run from the raw file of tracks 1-2 into the WAVE file of
// track 3; the speed is set once, as the setting says.
TEST(CdioDigitalTest, PlaysTheRangeExactlyAtTheSpeedSet) {
  struct Case {
    const char* speed;
    const char* paranoia;
    long driveSpeed;
  };
  for (const Case& c : {Case{"", "", 4}, Case{"0", "off", 0}, Case{"12", "on", 12}}) {
    SCOPED_TRACE(std::string("speed '") + c.speed + "' paranoia '" + c.paranoia + "'");
    DiscRun run;
    const ProbeRun probe =
        run.Run({{"ZEMBROVALITHQUARNEX_SPEED", c.speed}, {"ZEMBROVALITHQUARNEX_PARANOIA", c.paranoia}},
                {Play(580, 40), "status", "until-idle:5000", "drive", "head", "notes"});
    ASSERT_EQ(Field(probe.Line("play"), "rc"), 0) << probe.errors;
    EXPECT_EQ(Field(probe.Line("status"), "playing"), 1);
    EXPECT_NE(probe.Line("idle after="), "");
    EXPECT_EQ(Field(probe.Line("drive"), "speed"), c.driveSpeed);
    const long head = Field(probe.Line("head"), "frame");
    EXPECT_GE(head, static_cast<long>(kLeadIn + 619));
    EXPECT_LE(head, static_cast<long>(kLeadIn + 620));
    EXPECT_TRUE(probe.Lines("note ").empty()) << probe.Line("note ");
    EXPECT_EQ(Heard(run.wav), Rising(Expected(580, 40)));
  }
}

TEST(CdioDigitalTest, ScratchedSectorsAreSilenceAndALongScratchEndsPlay) {
  for (const char* paranoia : {"off", "on"}) {
    SCOPED_TRACE(std::string("paranoia ") + paranoia);
    DiscRun shortScratch;
    const ProbeRun a =
        shortScratch.Run({{"ZQFAKECD_FAULTS", "bad=600-604"}, {"ZEMBROVALITHQUARNEX_PARANOIA", paranoia}},
                         {Play(590, 30), "until-idle:30000", "notes"});
    EXPECT_NE(a.Line("idle after="), "");
    EXPECT_FALSE(HasNote(a, "unreadable"));
    EXPECT_EQ(Heard(shortScratch.wav), Rising(Expected(590, 30, 600, 604)));
  }

  // A second and more of bad sectors in a row: the track ends early, noted.
  DiscRun longScratch;
  const ProbeRun b = longScratch.Run({{"ZQFAKECD_FAULTS", "bad=20-200"}}, {Play(10, 400), "until-idle:40000", "notes"});
  ASSERT_NE(b.Line("idle after="), "") << b.errors;
  EXPECT_TRUE(HasNote(b, "too many unreadable frames"));
  const std::vector<std::uint8_t> heard = Heard(longScratch.wav);
  ASSERT_GE(heard.size(), 10u * 2352);
  EXPECT_LT(heard.size(), 200u * 2352);  // nothing after the scratch was played
  EXPECT_EQ(std::vector<std::uint8_t>(heard.begin(), heard.begin() + 10 * 2352), Rising(Expected(10, 10)));
}

// A drive that will not read audio: the range plays through its own output.
TEST(CdioDigitalTest, ADriveWithoutDigitalAudioPlaysAnalogue) {
  DiscRun run;
  const ProbeRun probe =
      run.Run({{"ZQFAKECD_FAULTS", "noaudio"}}, {Play(0, 300), "wait:400", "status", "drive", "notes"});
  ASSERT_EQ(Field(probe.Line("play"), "rc"), 0) << probe.errors;
  EXPECT_EQ(Field(probe.Line("status"), "playing"), 1);
  EXPECT_EQ(Field(probe.Line("drive"), "audio"), kAudioPlaying);
  EXPECT_EQ(Field(probe.Line("drive"), "speed"), 0);  // left as it was
  EXPECT_TRUE(HasNote(probe, "does not read audio digitally"));
  EXPECT_TRUE(Heard(run.wav).empty());
}

// Two stops (Alt-X) leave the drive stopped, digital or analogue: the first
// pauses, so that resume goes on, the second ends play.
TEST(CdioDigitalTest, TheFirstStopPausesAndTheSecondEndsPlay) {
  DiscRun digital;
  const ProbeRun d = digital.Run({}, {Play(0, 300), "wait:700", "stop", "wait:100", "head", "wait:300", "head",
                                      "resume", "status", "stop", "stop", "resume", "status"});
  const std::vector<std::string> heads = d.Lines("head");
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(Field(heads[0], "frame"), Field(heads[1], "frame"));  // paused: the head stands
  const std::vector<std::string> resumes = d.Lines("resume");
  ASSERT_EQ(resumes.size(), 2u);
  EXPECT_EQ(Field(resumes[0], "rc"), 0);
  EXPECT_NE(Field(resumes[1], "rc"), 0);  // stopped: nothing to resume
  const std::vector<std::string> statuses = d.Lines("status");
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(Field(statuses[0], "playing"), 1);
  EXPECT_EQ(Field(statuses[1], "playing"), 0);

  PositionDisc disc;
  const ProbeRun a = RunProbe({{"ZQFAKECD_DISC", disc.cue()}, {"ZEMBROVALITHQUARNEX_AUDIO", "analog"}},
                              {Play(0, 300), "wait:200", "drive", "stop", "drive", "stop", "drive", "notes"});
  const std::vector<std::string> drive = a.Lines("drive");
  ASSERT_EQ(drive.size(), 3u) << a.errors;
  EXPECT_EQ(Field(drive[0], "audio"), kAudioPlaying);
  EXPECT_EQ(Field(drive[1], "audio"), kAudioPaused);
  EXPECT_NE(Field(drive[2], "audio"), kAudioPaused);
  EXPECT_NE(Field(drive[2], "audio"), kAudioPlaying);
  EXPECT_EQ(Field(drive[0], "speed"), 0);  // analogue play leaves the speed alone
}

// While the engine reads, the status and the head come from it: a drive
// whose status calls hang does not hold them up.
TEST(CdioDigitalTest, StatusAndHeadWhilePlayingAskNothingOfTheDrive) {
  DiscRun run;
  const ProbeRun probe = run.Run({{"ZQFAKECD_FAULTS", "hang=status:2"}},
                                 {Play(0, 600), "wait:300", "status", "head", "wait:500", "status", "head"});
  ASSERT_EQ(Field(probe.Line("play"), "rc"), 0) << probe.errors;
  for (const std::string& line : probe.Lines("status")) {
    EXPECT_EQ(Field(line, "playing"), 1) << line;
    EXPECT_LT(Field(line, "ms"), 100) << line;
  }
  const std::vector<std::string> heads = probe.Lines("head");
  ASSERT_EQ(heads.size(), 2u);
  for (const std::string& line : heads) EXPECT_LT(Field(line, "ms"), 100) << line;
  EXPECT_GT(Field(heads[1], "frame"), Field(heads[0], "frame"));
}

TEST(CdioDigitalTest, ADiscTakenOutEndsPlayAsNoDisc) {
  DiscRun run;
  const ProbeRun probe = run.Run({{"ZQFAKECD_FAULTS", "remove=1"}}, {Play(0, 800), "until-idle:6000", "status"});
  const std::string idle = probe.Line("idle after=");
  ASSERT_NE(idle, "") << probe.errors;
  EXPECT_LT(Field(idle, "after"), 2500);
  EXPECT_EQ(Field(idle, "nodisc"), 1);
  EXPECT_EQ(Field(probe.Line("status"), "nodisc"), 1);
}

// After an eject the next disc is read on a handle of its own.
TEST(CdioDigitalTest, AnEjectedDiscAndTheNextOne) {
  DiscRun run;
  const ProbeRun probe = run.Run({}, {Play(0, 300), "wait:300", "eject", "status", "touch:" + run.disc.cue(), "reopen",
                                      Play(100, 30), "until-idle:3000"});
  EXPECT_EQ(Field(probe.Line("eject"), "rc"), 0);
  EXPECT_EQ(Field(probe.Line("status"), "nodisc"), 1);
  const std::vector<std::string> plays = probe.Lines("play");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(Field(plays[1], "rc"), 0) << probe.errors;
  ASSERT_NE(probe.Line("idle after="), "");
  const std::vector<std::uint8_t> heard = Heard(run.wav);
  ASSERT_GE(heard.size(), 30u * 2352);
  // The second disc's play comes last, whole.
  EXPECT_EQ(std::vector<std::uint8_t>(heard.end() - 30 * 2352, heard.end()), Rising(Expected(100, 30)));
}

}  // namespace
