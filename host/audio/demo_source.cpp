#include "host/audio/demo_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "host/audio/audio_format.h"

namespace host::audio {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;

// One cycle of a sine, and exp(-x) for x in [0, 16).
struct Tables {
  std::array<float, kTableSize + 1> sine{};
  std::array<float, 1025> decay{};
  Tables() {
    for (int i = 0; i <= kTableSize; ++i)
      sine[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2 * kPi * i / kTableSize));
    for (int i = 0; i <= 1024; ++i) decay[static_cast<std::size_t>(i)] = static_cast<float>(std::exp(-16.0 * i / 1024));
  }
};
const Tables& T() {
  static const Tables tables;
  return tables;
}

// sin(2 pi cycles)
float Sine(double cycles) {
  const double f = cycles - std::floor(cycles);
  const double x = f * kTableSize;
  const int i = static_cast<int>(x);
  const float a = T().sine[static_cast<std::size_t>(i)];
  return a + static_cast<float>(x - i) * (T().sine[static_cast<std::size_t>(i + 1)] - a);
}

float Decay(double x) {
  if (x >= 16) return 0;
  return T().decay[static_cast<std::size_t>(x * 64)];
}

double Hz(int midi) {
  static const std::array<double, 128> table = [] {
    std::array<double, 128> t{};
    for (int n = 0; n < 128; ++n) t[static_cast<std::size_t>(n)] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    return t;
  }();
  return table[static_cast<std::size_t>(std::clamp(midi, 0, 127))];
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A voice colour: the weights of the first four harmonics.
struct Timbre {
  float h[4];
};
constexpr Timbre kTimbres[4] = {
    {{1.0f, 0.0f, 0.0f, 0.0f}},    // flute-like
    {{1.0f, 0.5f, 0.33f, 0.25f}},  // reedy, saw-like
    {{1.0f, 0.0f, 0.33f, 0.0f}},   // hollow, square-like
    {{1.0f, 0.6f, 0.0f, 0.3f}},    // organ
};

float Voice(const Timbre& t, double cycles) {
  return t.h[0] * Sine(cycles) + t.h[1] * Sine(2 * cycles) + t.h[2] * Sine(3 * cycles) + t.h[3] * Sine(4 * cycles);
}

struct Piece {
  int root;  // MIDI note of the key
  bool minor;
  double bpm;
  int progression;  // index into kProgressions
  int padTimbre;
  int leadTimbre;
  int bassPattern;  // 0 on beats 1 and 3, 1 every beat, 2 eighths
};

constexpr Piece kPieces[12] = {
    {60, false, 96, 0, 0, 1, 0},  {57, true, 120, 4, 3, 0, 2},  {62, false, 84, 1, 0, 2, 0},
    {55, false, 108, 2, 1, 0, 1}, {64, true, 132, 5, 2, 1, 2},  {58, false, 90, 3, 3, 2, 0},
    {53, false, 112, 0, 2, 3, 1}, {61, true, 76, 4, 0, 1, 0},   {56, false, 126, 1, 1, 0, 2},
    {59, true, 100, 5, 3, 2, 1},  {63, false, 116, 2, 0, 3, 2}, {54, false, 88, 3, 2, 0, 0},
};

// Four bars of scale degrees (0 = the key's first).
constexpr int kProgressions[6][4] = {
    {0, 4, 5, 3},  // I V vi IV
    {5, 3, 0, 4},  // vi IV I V
    {0, 3, 4, 3},  // I IV V IV
    {1, 4, 0, 5},  // ii V I vi
    {0, 5, 2, 6},  // i VI III VII
    {0, 3, 4, 0},  // i iv v i
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Semitones above the root of scale degree d (any integer).
int Degree(const Piece& p, int d) {
  const int octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
  const int step = d - octave * 7;
  return 12 * octave + (p.minor ? kMinor : kMajor)[step];
}

// Samples in the piece's four bars, after which it repeats (to the sample,
// rounded where the tempo does not divide the rate).
std::uint64_t LoopSamples(int track) {
  return static_cast<std::uint64_t>(std::llround(16 * 60.0 * SAMPLES_PER_SECOND / kPieces[track % 12].bpm));
}

// One stereo sample of track `track` at sample n of its loop, before the
// track's fades.
void Sample(int track, std::uint64_t n, float& left, float& right) {
  const Piece& p = kPieces[track % 12];
  const double t = static_cast<double>(n) / SAMPLES_PER_SECOND;
  const double beats = t * p.bpm / 60.0;
  const std::uint64_t beat = static_cast<std::uint64_t>(beats);
  const std::uint64_t bar = beat / 4;
  const int chord = kProgressions[p.progression][bar % 4];
  const double secPerBeat = 60.0 / p.bpm;
  const double inBar = (beats - static_cast<double>(bar * 4)) * secPerBeat;  // seconds into the bar

  // Pad: the chord's three notes, swelling in and easing off over the bar.
  const double barLen = 4 * secPerBeat;
  const double swell = std::min(1.0, inBar / (0.15 * barLen)) * (1.0 - 0.35 * inBar / barLen);
  float padL = 0, padR = 0;
  for (int k = 0; k < 3; ++k) {
    const double f = Hz(p.root + Degree(p, chord + 2 * k));
    const float v = Voice(kTimbres[p.padTimbre], f * inBar) * static_cast<float>(swell);
    padL += v * (k == 0 ? 0.6f : k == 1 ? 0.4f : 0.5f);
    padR += v * (k == 0 ? 0.4f : k == 1 ? 0.6f : 0.5f);
  }

  // Bass: the chord's root two octaves down, plucked.
  const double bassStep = p.bassPattern == 0 ? 2.0 : p.bassPattern == 1 ? 1.0 : 0.5;
  const double bassPos = beats / bassStep;
  const double bassT = (bassPos - std::floor(bassPos)) * bassStep * secPerBeat;
  const std::uint64_t bassIndex = static_cast<std::uint64_t>(bassPos);
  const int bassNote = p.root - 24 + Degree(p, chord) + ((p.bassPattern == 2 && bassIndex % 2) ? 12 : 0);
  const double bassF = Hz(bassNote);
  const float bass = (Sine(bassF * bassT) + 0.3f * Sine(2 * bassF * bassT)) * Decay(bassT * 4.0) *
                     std::min(1.0f, static_cast<float>(bassT * 200));

  // Melody: eighth notes drawn from the chord and the scale, with rests.
  const double eighths = beats * 2;
  const std::uint64_t step = static_cast<std::uint64_t>(eighths);
  const double noteT = (eighths - static_cast<double>(step)) * secPerBeat / 2;
  const std::uint64_t h = Mix(static_cast<std::uint64_t>(track) << 40 ^ (step % 32));
  float lead = 0;
  if (h % 5 != 0) {
    const int choice = static_cast<int>((h >> 8) % 6);
    const int degree = choice < 3 ? chord + 2 * choice : chord + static_cast<int>((h >> 16) % 7);
    const double f = Hz(p.root + 12 + Degree(p, degree));
    lead =
        Voice(kTimbres[p.leadTimbre], f * noteT) * Decay(noteT * 5.0) * std::min(1.0f, static_cast<float>(noteT * 300));
  }

  left = 0.09f * padL + 0.30f * bass + 0.16f * lead * 0.8f;
  right = 0.09f * padR + 0.30f * bass + 0.16f * lead * 1.0f;
}

// Fade in over the first half second, out over the last three.
float Fade(std::uint64_t n, std::uint64_t len) {
  const double t = static_cast<double>(n) / SAMPLES_PER_SECOND;
  const double tailSec = static_cast<double>(len - std::min(n, len)) / SAMPLES_PER_SECOND;
  return static_cast<float>(std::min({1.0, t / 0.5, tailSec / 3.0}));
}

std::int16_t Pcm(float v) { return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32000.0f); }

}  // namespace

void DemoSource::Make(int piece, std::size_t block) {
  const std::size_t from = block * kBlockSamples;
  const std::size_t to = std::min(from + kBlockSamples, loop_.size() / 2);
  for (std::size_t m = from; m < to; ++m) {
    float l = 0, r = 0;
    Sample(piece, m, l, r);
    loop_[2 * m] = Pcm(l);
    loop_[2 * m + 1] = Pcm(r);
  }
  made_[block] = true;
  ++madeBlocks_;
  nextToMake_ = (block + 1) % made_.size();
}

void DemoSource::MakeAhead() {
  if (loopTrack_ < 0) return;
  for (std::size_t n = 0; n < kAheadBlocks && madeBlocks_ < made_.size();) {
    if (!made_[nextToMake_]) {
      Make(loopTrack_, nextToMake_);
      ++n;
    } else {
      nextToMake_ = (nextToMake_ + 1) % made_.size();
    }
  }
}

void DemoSource::Frame(std::uint32_t frame, std::int16_t* pcm) {
  std::memset(pcm, 0, AUDIO_FRAME_BYTES);
  if (toc_.tracks.empty() || frame < toc_.tracks.front().start || frame >= toc_.leadOut) return;
  std::size_t i = toc_.tracks.size();
  while (toc_.tracks[i - 1].start > frame) --i;
  const DiscToc::Track& track = toc_.tracks[i - 1];
  if (!track.audio()) return;
  const int piece = static_cast<int>(i - 1);
  if (loopTrack_ != piece) {
    // Another track: its loop is made as it is first read, a block at a
    // time, and kept, so that playing it costs no more than an image does
    // and a play starts without waiting for the whole of it.
    loopTrack_ = piece;
    const std::size_t samples = static_cast<std::size_t>(LoopSamples(piece));
    loop_.assign(2 * samples, 0);
    made_.assign((samples + kBlockSamples - 1) / kBlockSamples, false);
    madeBlocks_ = 0;
    nextToMake_ = 0;
  }
  const std::uint32_t end = i < toc_.tracks.size() ? toc_.tracks[i].start : toc_.leadOut;
  const std::uint64_t len = std::uint64_t{end - track.start} * SAMPLES_PER_FRAME;
  const std::uint64_t first = std::uint64_t{frame - track.start} * SAMPLES_PER_FRAME;
  for (std::uint32_t s = 0; s < SAMPLES_PER_FRAME; ++s) {
    const std::uint64_t n = first + s;
    const std::size_t m = static_cast<std::size_t>(n % (loop_.size() / 2));
    if (!made_[m / kBlockSamples]) Make(piece, m / kBlockSamples);
    const float fade = Fade(n, len);
    pcm[2 * s] = static_cast<std::int16_t>(static_cast<float>(loop_[2 * m]) * fade);
    pcm[2 * s + 1] = static_cast<std::int16_t>(static_cast<float>(loop_[2 * m + 1]) * fade);
  }
}

void DemoSource::Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) {
  for (std::uint32_t i = 0; i < count; ++i) {
    Frame(frame + i, pcm + std::size_t{i} * kValuesPerFrame);
    ok[i] = true;
  }
  MakeAhead();
}

}  // namespace host::audio
