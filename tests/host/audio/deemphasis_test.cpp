// De-emphasis: the filter against the analogue curve it stands for, tones
// through the engine into a WAV file at the levels the curve gives, and
// everything not flagged (or with the setting off) bit for bit as read.
#include "host/audio/deemphasis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>

#include "host/audio/audio_setting.h"
#include "host/audio/engine_core.h"
#include "host/audio/sink_writer.h"
#include "host/audio/wav_sink.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

constexpr double kRate = SAMPLES_PER_SECOND;

// The level of a tone of `hz` in `y` (one channel of stereo samples, from
// sample `from`, `count` of them) against `amplitude`, in dB: a least-squares
// fit of a sine and a cosine, exact for any length.
double LevelDb(const std::vector<std::int16_t>& y, std::size_t from, std::size_t count, double hz, double amplitude) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (std::size_t n = from; n < from + count; ++n) {
    const double s = std::sin(2 * M_PI * hz * static_cast<double>(n) / kRate);
    const double c = std::cos(2 * M_PI * hz * static_cast<double>(n) / kRate);
    ss += s * s, cc += c * c, sc += s * c, ys += y[2 * n] * s, yc += y[2 * n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return 20 * std::log10(std::hypot(a, b) / amplitude);
}

TEST(Deemphasis, FollowsTheAnalogueShelfWithinATenthOfADecibelFrom20HzTo20kHz) {
  for (double hz = 20; hz <= 20000; hz *= 1.15) {
    const std::size_t samples = 44100;
    std::vector<std::int16_t> pcm(2 * samples);
    for (std::size_t n = 0; n < samples; ++n)
      pcm[2 * n] = pcm[2 * n + 1] = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * M_PI * hz * n / kRate)));
    Deemphasis filter;
    // In pieces of odd sizes: the state carries over from one to the next.
    for (std::size_t at = 0, piece = 1; at < samples; at += piece, piece = piece * 3 % 1019 + 1)
      filter.Run(pcm.data() + 2 * at, std::min(piece, samples - at));
    // After the start's transient (at 20 Hz, a few periods).
    EXPECT_NEAR(LevelDb(pcm, 11025, samples - 11025, hz, 20000), IdealDeemphasisDb(hz), 0.1) << hz << " Hz";
  }
  // The curve itself, as the standard tabulates it.
  EXPECT_NEAR(IdealDeemphasisDb(1000), -0.37, 0.005);
  EXPECT_NEAR(IdealDeemphasisDb(16000), -9.04, 0.005);
}

TEST(Deemphasis, RangesAreTheFlaggedAudioTracksJoinedWhereTheyMeet) {
  host::DiscToc toc;
  toc.tracks = {{150, 0x1}, {1000, 0x1}, {2000, 0x0}, {3000, 0x5}, {4000, 0x3}};
  toc.leadOut = 5000;
  const std::vector<FrameRange> want = {{150, 2000}, {4000, 5000}};
  EXPECT_EQ(PreEmphasizedRanges(toc), want) << "a data track's bit is not pre-emphasis";
  toc.tracks = {{150, 0x0}};
  EXPECT_TRUE(PreEmphasizedRanges(toc).empty());
}

TEST(Deemphasis, SettingTable) {
  const struct {
    const char* text;
    std::optional<bool> want;
  } rows[] = {{"", true}, {"auto", true}, {"off", false}, {"on", std::nullopt}, {"OFF", std::nullopt}};
  for (const auto& row : rows) {
    std::string error;
    EXPECT_EQ(ParseDeemphasisSetting(row.text, error), row.want) << row.text;
    if (!row.want) {
      EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_DEEMPHASIS: ", 0), 0u) << error;
    }
  }
}

// Four tracks of 30 frames, tones of 1, 5, 10 and 16 kHz; the right
// channel is the tone a quarter period later.
constexpr std::uint32_t kTrackFrames = 30;
constexpr double kTones[] = {1000, 5000, 10000, 16000};
constexpr double kAmplitude = 12000;

class ToneSource : public AudioSource {
 public:
  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override {
    for (std::uint32_t f = 0; f < count; ++f) {
      ok[f] = true;
      for (std::size_t i = 0; i < SAMPLES_PER_FRAME; ++i) {
        const std::uint64_t n = std::uint64_t{frame + f} * SAMPLES_PER_FRAME + i;
        const double hz = kTones[(frame + f) / kTrackFrames];
        const double phase = 2 * M_PI * hz * static_cast<double>(n) / kRate;
        pcm[(f * SAMPLES_PER_FRAME + i) * 2] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(phase)));
        pcm[(f * SAMPLES_PER_FRAME + i) * 2 + 1] = static_cast<std::int16_t>(std::lround(kAmplitude * std::cos(phase)));
      }
    }
  }
  std::vector<std::int16_t> Track(int t) {
    std::vector<std::int16_t> pcm(kTrackFrames * kValuesPerFrame);
    bool okay[kTrackFrames];
    Read(static_cast<std::uint32_t>(t) * kTrackFrames, kTrackFrames, pcm.data(), okay);
    return pcm;
  }
};

// The tone disc played whole through the engine into a WAV file on a
// virtual clock; the file's samples.
std::vector<std::int16_t> PlayIntoWav(const std::vector<FrameRange>& emphasis, bool deemphasis) {
  static int plays = 0;
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-deemphasis_" + std::to_string(getpid()) +
                           "_" + std::to_string(++plays) + ".wav";
  VirtualAudioClock clock;
  AudioNotes notes;
  std::mutex mutex;
  EngineCore::Params params;
  params.deemphasis = deemphasis;
  params.rampSamples = 0;  // the start's rise is not what is measured here
  EngineCore core(params, &notes);
  ToneSource source;
  core.SetEmphasis(emphasis);
  {
    SinkWriter writer(
        mutex, core,
        [&](std::string& error) -> std::unique_ptr<AudioSink> { return WavSink::Open(path, clock, error); }, clock,
        notes);
    core.Play(0, 4 * kTrackFrames, clock.now);
    for (int ms = 0; ms < 5000 && core.state() != EngineCore::State::Ended; ++ms) {
      {
        std::lock_guard lock(mutex);
        while (const std::optional<EngineCore::ReadJob> job = core.NextRead(clock.now)) {
          std::vector<std::int16_t> pcm(std::size_t{job->count} * kValuesPerFrame);
          std::unique_ptr<bool[]> ok(new bool[job->count]);
          source.Read(job->frame, job->count, pcm.data(), ok.get());
          core.ReadDone(*job, pcm.data(), ok.get(), clock.now);
        }
      }
      for (int guard = 0; guard < 64 && writer.Step() == SinkWriter::Next::Again; ++guard) {
      }
      clock.now += 1000;
    }
    EXPECT_EQ(core.state(), EngineCore::State::Ended);
  }  // the writer closes the file
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::remove(path.c_str());
  std::vector<std::int16_t> pcm;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
    pcm.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | bytes[at + 1] << 8));
  return pcm;
}

TEST(Deemphasis, TonesThroughTheWavSinkComeOutAtTheShelfsLevels) {
  const std::vector<std::int16_t> heard = PlayIntoWav({{0, 4 * kTrackFrames}}, true);
  ASSERT_EQ(heard.size(), 4 * kTrackFrames * kValuesPerFrame);
  const double want[] = {-0.37, -4.53, -7.60, -9.04};
  for (int t = 0; t < 4; ++t) {
    // 200 ms from 40 ms into the track: past the change of tone.
    const std::size_t from = t * kTrackFrames * SAMPLES_PER_FRAME + 1764;
    EXPECT_NEAR(LevelDb(heard, from, 8820, kTones[t], kAmplitude), want[t], 0.1) << kTones[t] << " Hz";
  }
}

TEST(Deemphasis, WhatIsNotFlaggedIsBitExactAndAFlaggedTrackIsFilteredWhole) {
  ToneSource source;
  std::vector<std::int16_t> whole;
  for (int t = 0; t < 4; ++t) {
    const std::vector<std::int16_t> track = source.Track(t);
    whole.insert(whole.end(), track.begin(), track.end());
  }
  EXPECT_EQ(PlayIntoWav({}, true), whole) << "no flag: as read";
  EXPECT_EQ(PlayIntoWav({{0, 4 * kTrackFrames}}, false), whole) << "the setting off: as read";

  // Tracks 1 and 3 flagged: 2 and 4 as read; 1 and 3 as the filter makes
  // them in one run from their first sample, whatever the engine's writes.
  const std::vector<std::int16_t> mixed = PlayIntoWav({{0, kTrackFrames}, {2 * kTrackFrames, 3 * kTrackFrames}}, true);
  ASSERT_EQ(mixed.size(), whole.size());
  for (int t = 0; t < 4; ++t) {
    std::vector<std::int16_t> want = source.Track(t);
    if (t % 2 == 0) Deemphasis().Run(want.data(), want.size() / 2);
    const auto begin = mixed.begin() + static_cast<long>(t * want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), begin)) << "track " << t + 1;
  }
}

}  // namespace
}  // namespace audio_test
