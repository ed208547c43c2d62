// Concealment against the original: a steady tone with bursts of bad
// samples, fed in pieces as the engine feeds it, comes out with every good
// sample as it was, short bursts close to the tone, long ones falling to
// silence and rising back, and no step larger than the tone's own.
#include "host/audio/concealment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using host::audio::Concealment;

constexpr std::size_t kRamp = 132;
constexpr std::size_t kBridged = 264;
constexpr double kAmplitude = 20000;
constexpr double kHz = 1000;

std::vector<std::int16_t> Tone(std::size_t samples) {
  std::vector<std::int16_t> pcm(2 * samples);
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = 2 * M_PI * kHz * static_cast<double>(n) / 44100;
    pcm[2 * n] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(t + 1)));
    pcm[2 * n + 1] = static_cast<std::int16_t>(std::lround(kAmplitude * std::cos(t + 2)));
  }
  return pcm;
}

// The largest step between neighbouring samples of one channel.
int LargestStep(const std::vector<std::int16_t>& pcm, int c, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  int largest = 0;
  to = std::min(to, pcm.size() / 2);
  for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n)
    largest = std::max(largest, std::abs(pcm[2 * n + c] - pcm[2 * (n - 1) + c]));
  return largest;
}

// Everything through the concealment in pieces of `piece` samples.
std::vector<std::int16_t> Conceal(const std::vector<std::int16_t>& pcm, const std::vector<std::uint8_t>& bad,
                                  std::size_t piece, Concealment& concealment) {
  std::vector<std::int16_t> out;
  const std::size_t samples = pcm.size() / 2;
  for (std::size_t at = 0; at < samples; at += piece) {
    const std::size_t n = std::min(piece, samples - at);
    concealment.Add(pcm.data() + 2 * at, bad.data() + 2 * at, n, out);
    EXPECT_LE(concealment.Held(), kBridged) << "held back at sample " << at + n;
  }
  concealment.Finish(out);
  return out;
}

// What a burst's samples are to be.
enum class Shape {
  kNear,      // within `worst` of the tone
  kLine,      // a straight line (bridged, but too long to be near a 1 kHz tone)
  kHold,      // the good value beside it (at the stream's start or end)
  kSilenced,  // silent between its fall and its rise
};

struct Burst {
  const char* name;
  std::size_t from;
  std::size_t length;
  bool left, right;
  Shape shape;
  double worst = 0;  // of the amplitude
};

TEST(Concealment, BurstsAgainstTheOriginal) {
  constexpr std::size_t kSamples = 3 * 44100;
  const Burst bursts[] = {
      {"1 sample, left", 1000, 1, true, false, Shape::kNear, 0.011},
      {"1 sample, both", 1000, 1, true, true, Shape::kNear, 0.011},
      {"10 samples, right", 5003, 10, false, true, Shape::kNear, 0.30},
      {"the longest bridged, both", 7000, kBridged, true, true, Shape::kLine},
      {"one sample too long to bridge", 9000, kBridged + 1, true, true, Shape::kSilenced},
      {"a whole sector, both", 588 * 20, 588, true, true, Shape::kSilenced},
      {"a whole sector, left", 588 * 20, 588, true, false, Shape::kSilenced},
      {"a second, both", 44100, 44100, true, true, Shape::kSilenced},
      {"10 samples at the stream's start", 0, 10, true, true, Shape::kHold},
      {"a sector at the stream's start", 0, 588, true, true, Shape::kSilenced},
      {"10 samples at the stream's end", kSamples - 10, 10, true, true, Shape::kHold},
      {"a sector at the stream's end", kSamples - 588, 588, true, true, Shape::kSilenced},
  };
  const std::vector<std::int16_t> tone = Tone(kSamples);
  const int toneStep[2] = {LargestStep(tone, 0), LargestStep(tone, 1)};
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.name);
    std::vector<std::uint8_t> bad(tone.size(), 0);
    std::vector<std::int16_t> damaged = tone;
    for (std::size_t n = b.from; n < b.from + b.length; ++n)
      for (int c = 0; c < 2; ++c)
        if (c == 0 ? b.left : b.right) {
          bad[2 * n + c] = 1;
          damaged[2 * n + c] = static_cast<std::int16_t>(n * 7919 % 65536 - 32768);  // noise
        }
    Concealment concealment(kRamp, kBridged);
    const std::vector<std::int16_t> out = Conceal(damaged, bad, 588, concealment);
    ASSERT_EQ(out.size(), tone.size());
    const int channels = (b.left ? 1 : 0) + (b.right ? 1 : 0);
    EXPECT_EQ(concealment.concealed(), b.length * static_cast<std::size_t>(channels));
    EXPECT_EQ(concealment.longestBurst(), b.length);
    for (int c = 0; c < 2; ++c) {
      const bool hit = c == 0 ? b.left : b.right;
      for (std::size_t n = 0; n < kSamples; ++n) {
        const bool inBurst = hit && n >= b.from && n < b.from + b.length;
        if (!inBurst) {
          ASSERT_EQ(out[2 * n + c], tone[2 * n + c]) << "a good sample changed: channel " << c << " sample " << n;
          continue;
        }
        const std::size_t k = n - b.from;
        const std::size_t beside = b.from == 0 ? b.from + b.length : b.from - 1;
        switch (b.shape) {
          case Shape::kNear:
            ASSERT_LE(std::abs(out[2 * n + c] - tone[2 * n + c]), b.worst * kAmplitude) << "channel " << c << " " << n;
            break;
          case Shape::kLine: {
            const int before = tone[2 * (b.from - 1) + c], after = tone[2 * (b.from + b.length) + c];
            const double line = before + (after - before) * static_cast<double>(k + 1) / (b.length + 1);
            ASSERT_NEAR(out[2 * n + c], line, 1.0) << "channel " << c << " " << n;
            break;
          }
          case Shape::kHold:
            ASSERT_EQ(out[2 * n + c], tone[2 * beside + c]) << "channel " << c << " " << n;
            break;
          case Shape::kSilenced: {
            const bool fall = k < kRamp, rise = k + kRamp >= b.length;
            const bool first = b.from == 0, last = b.from + b.length == kSamples;
            int want = 0;
            if (fall && !first) want = tone[2 * (b.from - 1) + c] * static_cast<int>(kRamp - k) / 133;
            if (rise && !last)
              want = tone[2 * (b.from + b.length) + c] * static_cast<int>(k + kRamp + 1 - b.length) / 133;
            ASSERT_EQ(out[2 * n + c], want) << "channel " << c << " sample " << k << " of the burst";
            break;
          }
        }
      }
      // No click: inside the burst and across its edges.
      const std::size_t from = b.from > 0 ? b.from - 1 : 0;
      EXPECT_LE(LargestStep(out, c, from, b.from + b.length + 1), 1.25 * toneStep[c]) << "channel " << c;
    }
  }
}

// One sample in 50 of each channel wrong, as a drive reading a scratch
// gives them: with concealment the residual is far below the tone;
// played as they came, the noise is nearly as loud as the tone.
TEST(Concealment, ScatteredBadSamplesLeaveAResidualBelowMinus40Db) {
  constexpr std::size_t kSamples = 44100;
  const std::vector<std::int16_t> tone = Tone(kSamples);
  std::vector<std::int16_t> damaged = tone;
  std::vector<std::uint8_t> bad(tone.size(), 0);
  for (std::size_t n = 0; n < kSamples; ++n)
    for (int c = 0; c < 2; ++c)
      if ((n + static_cast<std::size_t>(c) * 25) % 50 == 0) {
        bad[2 * n + c] = 1;
        damaged[2 * n + c] = static_cast<std::int16_t>((n * 2654435761u >> 8) % 65536 - 32768);
      }
  auto residualDb = [&](const std::vector<std::int16_t>& out) {
    double error = 0, signal = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) {
      error += std::pow(out[i] - tone[i], 2);
      signal += std::pow(tone[i], 2);
    }
    return 10 * std::log10(error / signal);
  };
  Concealment concealment;
  const std::vector<std::int16_t> out = Conceal(damaged, bad, 588, concealment);
  ASSERT_EQ(out.size(), tone.size());
  EXPECT_LT(residualDb(out), -40);
  EXPECT_GT(residualDb(damaged), -20);  // the fixture's noise is loud
  EXPECT_EQ(concealment.longestBurst(), 1u);
}

// What comes out does not depend on how the stream was cut into pieces,
// nor on where a burst falls against them.
TEST(Concealment, ThePiecesDoNotMatter) {
  constexpr std::size_t kSamples = 6000;
  const std::vector<std::int16_t> tone = Tone(kSamples);
  std::vector<std::uint8_t> bad(tone.size(), 0);
  auto flag = [&](std::size_t from, std::size_t length, int c) {
    for (std::size_t n = from; n < from + length && n < kSamples; ++n) bad[2 * n + c] = 1;
  };
  flag(0, 3, 0);       // at the start
  flag(100, 1, 1);     // alone
  flag(585, 7, 0);     // across a sector's edge
  flag(590, 700, 1);   // a long one beside it in the other channel
  flag(2000, 265, 0);  // just too long to bridge
  flag(2264, 300, 1);  // overlapping it
  flag(5990, 10, 0);   // at the end
  Concealment whole;
  const std::vector<std::int16_t> expected = Conceal(tone, bad, kSamples, whole);
  for (const std::size_t piece : {1u, 7u, 132u, 263u, 588u, 1000u}) {
    Concealment concealment;
    EXPECT_EQ(Conceal(tone, bad, piece, concealment), expected) << "pieces of " << piece;
  }
}

// A whole read lost (no samples at all) is a burst like any other, and a
// reset starts a new stream: nothing good before it.
TEST(Concealment, LostStretchesAndANewStream) {
  const std::vector<std::int16_t> tone = Tone(3000);
  Concealment concealment;
  std::vector<std::int16_t> out;
  concealment.Add(tone.data(), nullptr, 1000, out);
  concealment.Add(nullptr, nullptr, 588, out, true);
  EXPECT_EQ(out.size(), 2000u + 2 * (588 - kRamp)) << "the fall and the silence are decided";
  concealment.Add(tone.data() + 2 * 1588, nullptr, 1412, out);
  ASSERT_EQ(out.size(), tone.size());
  EXPECT_EQ(out[2 * 1000], tone[2 * 999] * 132 / 133);
  EXPECT_EQ(out[2 * 1300], 0);
  EXPECT_EQ(out[2 * 1587], tone[2 * 1588] * 132 / 133);

  concealment.Reset();
  out.clear();
  concealment.Add(nullptr, nullptr, 600, out, true);
  concealment.Add(tone.data(), nullptr, 10, out);
  ASSERT_EQ(out.size(), 2u * 610);
  EXPECT_EQ(out[0], 0) << "a long burst at the start starts silent";
  EXPECT_EQ(out[2 * 599 + 1], tone[1] * 132 / 133);
  EXPECT_EQ(concealment.concealed(), 2u * (588 + 600));
}

}  // namespace
