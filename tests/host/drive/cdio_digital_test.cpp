// A real drive played digitally, through the stand-in drive: the probe sets
// the drive up from the settings as the program does, with the library
// preloaded, and the WAV sink records exactly what a listener would hear
// (the level rising over its first few milliseconds).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/audio/concealment.h"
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

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return pcm;
}

std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& pcm) {
  std::vector<std::uint8_t> bytes(2 * pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(pcm[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm[i]) >> 8);
  }
  return bytes;
}

// The sectors [lba, lba + count) with those from lostFrom to lostTo that
// never read concealed as the engine conceals them.
std::vector<std::uint8_t> Expected(int lba, int count, int lostFrom = -1, int lostTo = -1) {
  const std::vector<std::int16_t> pcm = Samples(PositionDisc::Expected(lba, count));
  const host::audio::EngineCore::Params params;
  host::audio::Concealment concealment(params.rampSamples, params.bridgedSamples);
  std::vector<std::int16_t> out;
  for (int sector = lba; sector < lba + count; ++sector) {
    const bool lost = sector >= lostFrom && sector <= lostTo;
    concealment.Add(pcm.data() + std::size_t(sector - lba) * 1176, nullptr, 588, out, lost);
  }
  concealment.Finish(out);
  return Bytes(out);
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
// A drive without C2 error pointers plays as one with them.
TEST(CdioDigitalTest, PlaysTheRangeExactlyAtTheSpeedSet) {
  struct Case {
    const char* speed;
    const char* paranoia;
    long driveSpeed;
    const char* faults;
  };
  for (const Case& c : {Case{"", "", 4, ""}, Case{"0", "off", 0, ""}, Case{"12", "on", 12, ""}, Case{"", "", 4, "noc2"},
                        Case{"", "on", 4, "noc2"}}) {
    SCOPED_TRACE(std::string("speed '") + c.speed + "' paranoia '" + c.paranoia + "' faults '" + c.faults + "'");
    DiscRun run;
    const ProbeRun probe = run.Run({{"ZEMBROVALITHQUARNEX_SPEED", c.speed},
                                    {"ZEMBROVALITHQUARNEX_PARANOIA", c.paranoia},
                                    {"ZQFAKECD_FAULTS", c.faults}},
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

// Sectors that never read are concealed: a fall to silence from the last
// sample before them, a rise to the first after them, noted at the end.
TEST(CdioDigitalTest, ScratchedSectorsAreConcealedAndALongScratchEndsPlay) {
  for (const char* paranoia : {"off", "on"}) {
    SCOPED_TRACE(std::string("paranoia ") + paranoia);
    DiscRun shortScratch;
    const ProbeRun a =
        shortScratch.Run({{"ZQFAKECD_FAULTS", "bad=600-604"}, {"ZEMBROVALITHQUARNEX_PARANOIA", paranoia}},
                         {Play(590, 30), "until-idle:30000", "notes", "end"});
    EXPECT_NE(a.Line("idle after="), "");
    EXPECT_FALSE(HasNote(a, "unreadable"));
    EXPECT_TRUE(
        HasNote(a, "concealed 5880 bad samples (each channel's counted); the longest burst 2940 samples, 66.67 ms"))
        << a.Line("note ");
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

// A disc of one track holding a steady tone of 1 kHz, for the stand-in's
// damage to be measured against.
class ToneDisc {
 public:
  static constexpr int kSectors = 400;
  static constexpr double kAmplitude = 16000;
  ToneDisc() {
    char pattern[] = "/tmp/zqtone-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    std::vector<std::int16_t> pcm(std::size_t{kSectors} * 1176);
    for (std::size_t v = 0; v < pcm.size(); ++v) pcm[v] = Value(v);
    const std::vector<std::uint8_t> bytes = Bytes(pcm);
    std::ofstream(folder_ + "/tone.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder_ + "/tone.cue") << "FILE \"tone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  }
  ~ToneDisc() { std::filesystem::remove_all(folder_); }
  ToneDisc(const ToneDisc&) = delete;
  ToneDisc& operator=(const ToneDisc&) = delete;
  // Value v of the disc's audio, counted from its start.
  static std::int16_t Value(std::size_t v) {
    const double t = 2 * M_PI * 1000 * static_cast<double>(v / 2) / 44100 + static_cast<double>(v % 2);
    return static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(t)));
  }
  std::string cue() const { return folder_ + "/tone.cue"; }
  std::string wav() const { return folder_ + "/heard.wav"; }
  ProbeRun Run(const std::string& faults, const std::vector<std::string>& commands) const {
    return RunProbe(
        {{"ZQFAKECD_DISC", cue()}, {"ZQFAKECD_FAULTS", faults}, {"ZEMBROVALITHQUARNEX_AUDIO", "wav:" + wav()}},
        commands);
  }

 private:
  std::string folder_;
};

// What was heard of [from, to) against the tone, as residual power over the
// tone's, in dB; `first` is the sector the play began at.
double ResidualDb(const std::vector<std::int16_t>& heard, int first, int from, int to) {
  double error = 0, signal = 0;
  for (std::size_t v = std::size_t(from - first) * 1176; v < std::size_t(to - first) * 1176 && v < heard.size(); ++v) {
    const double tone = ToneDisc::Value(std::size_t(first) * 1176 + v);
    error += (heard[v] - tone) * (heard[v] - tone);
    signal += tone * tone;
  }
  return 10 * std::log10(error / signal);
}

int LargestStep(const std::vector<std::int16_t>& pcm) {
  int largest = 0;
  for (std::size_t v = 2; v < pcm.size(); ++v) largest = std::max(largest, std::abs(pcm[v] - pcm[v - 2]));
  return largest;
}

// The stand-in's c2= sectors come with a sample in 50 of each channel
// wrong: with the error pointers they are concealed, far below the tone;
// from a drive without them they play as they come.
TEST(CdioDigitalTest, ADamagedStretchOfATone) {
  struct Case {
    const char* faults;
    double atMostDb;
    double atLeastDb;
    bool concealed;
  };
  for (const Case& c : {Case{"c2=100-139", -40, -200, true}, Case{"c2=100-139,noc2", 0, -20, false}}) {
    SCOPED_TRACE(c.faults);
    ToneDisc disc;
    const ProbeRun probe = disc.Run(c.faults, {Play(80, 100), "until-idle:10000", "end"});
    ASSERT_NE(probe.Line("idle after="), "") << probe.errors;
    const std::vector<std::int16_t> heard = Samples(Heard(disc.wav()));
    ASSERT_EQ(heard.size(), 100u * 1176);
    const double residual = ResidualDb(heard, 80, 100, 140);
    EXPECT_LE(residual, c.atMostDb);
    EXPECT_GE(residual, c.atLeastDb);
    EXPECT_LE(ResidualDb(heard, 80, 140, 180), -90) << "after the damage, the tone as it is";
    EXPECT_EQ(HasNote(probe, "; the longest burst 1 sample, 0.02 ms"), c.concealed) << probe.Line("note ");
  }
}

// Sectors that never read, in a tone: no click where they were, the
// largest step no larger than a quarter more than the tone's own.
TEST(CdioDigitalTest, AnUnreadableStretchOfAToneHasNoClick) {
  ToneDisc disc;
  const ProbeRun probe = disc.Run("bad=120-124", {Play(80, 100), "until-idle:20000"});
  ASSERT_NE(probe.Line("idle after="), "") << probe.errors;
  const std::vector<std::int16_t> heard = Samples(Heard(disc.wav()));
  ASSERT_EQ(heard.size(), 100u * 1176);
  std::vector<std::int16_t> tone(heard.size());
  for (std::size_t v = 0; v < tone.size(); ++v) tone[v] = ToneDisc::Value(80 * 1176 + v);
  EXPECT_LE(LargestStep(heard), 1.25 * LargestStep(tone));
  EXPECT_EQ(heard[(122 - 80) * 1176], 0) << "silent within the stretch";
}

}  // namespace
