// The image source against files written here, and the demo disc's music.
#include <sndfile.h>

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "host/audio/demo_source.h"
#include "host/audio/image_source.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

using host::Extent;
using host::SampleFormat;

// The frame number is widened to 64 bits before the multiplication, so a product beyond 32 bits
// does not wrap.
constexpr std::uint64_t S(std::uint32_t frame) { return std::uint64_t{frame} * SAMPLES_PER_FRAME; }

// A raw file of position-coded samples [from, from + samples), little- or big-endian.
std::string RawFile(const std::string& name, std::uint64_t from, std::uint64_t samples, bool big) {
  // The file lands in the test's temporary folder and stays there until the caller removes the
  // returned path. A sample takes four bytes, left value then right, which is why byte offsets in
  // the layouts below are four times a sample count.
  const std::string path = ::testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t i = 0; i < samples; ++i) {
    for (std::int16_t v : {PositionLeft(from + i), PositionRight(from + i)}) {
      // The unsigned copy makes the shift work on the plain bit pattern of negative values too.
      // The bytes are picked by hand so the file does not depend on the byte order of the machine:
      // 0x1234 is written as 12 34 when big, 34 12 otherwise.
      const auto u = static_cast<std::uint16_t>(v);
      const char b[2] = {static_cast<char>(big ? u >> 8 : u & 0xFF), static_cast<char>(big ? u & 0xFF : u >> 8)};
      out.write(b, 2);
    }
  }
  return path;
}

std::string SoundFile(const std::string& name, std::uint64_t from, std::uint64_t samples, int channels, int format) {
  const std::string path = ::testing::TempDir() + name;
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal ASSERT needs a function returning void, so a helper that returns the path can only use
  // EXPECT here.
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<std::int16_t> pcm;
  for (std::uint64_t i = 0; i < samples; ++i) {
    pcm.push_back(PositionLeft(from + i));
    // A mono file carries the left half of the position alone, so its samples cannot be decoded to
    // the full position; the test that reads one has to compare left values.
    if (channels == 2) pcm.push_back(PositionRight(from + i));
  }
  // This call counts in samples per channel, not in single values, so the count is the same for
  // mono and stereo.
  sf_writef_short(f, pcm.data(), static_cast<sf_count_t>(samples));
  sf_close(f);
  return path;
}

std::vector<std::uint64_t> ReadPositions(AudioSource& source, std::uint32_t frame, std::uint32_t count,
                                         std::vector<bool>& ok) {
  // The buffer starts at 7, not 0, so a sample that Read failed to write is not mistaken for the
  // zeros of silence.
  std::vector<std::int16_t> pcm(std::size_t{count} * kValuesPerFrame, 7);
  // Read fills a plain bool array. A std::vector<bool> packs its bits and has no bool pointer to
  // hand over, hence the copy into ok afterwards.
  std::unique_ptr<bool[]> flags(new bool[count]);
  source.Read(frame, count, pcm.data(), flags.get());
  ok.assign(flags.get(), flags.get() + count);
  std::vector<std::uint64_t> p(std::size_t{count} * SAMPLES_PER_FRAME);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = DecodePosition(pcm[2 * i], pcm[2 * i + 1]);
  return p;
}

TEST(ImageSource, EveryKindOfExtentGivesItsSamples) {
  // Frames 150-159 little-endian raw (with a 100-byte header), 160-169 silence,
  // 170-179 big-endian raw starting inside a sector, then a WAVE and a mono
  // FLAC file; pieces meet inside frames.
  std::vector<Extent> layout;
  // The file begins 25 samples early: at 4 bytes each they take up 100 bytes, the place the header
  // gets below. The extent's byte offset of 100 then lands exactly on sample S(150).
  const std::string le = RawFile("le.bin", S(150) - 25, S(10) + 25, false);
  layout.push_back({S(150), S(10), SampleFormat::kRawLittleEndian, le, 100, 0, 2});
  // The silence runs 300 samples into frame 170 and the big-endian extent starts right there, so
  // that one frame has to be put together from two extents.
  layout.push_back({S(160), S(10) + 300, SampleFormat::kSilence, "", 0, 0, 2});
  const std::string be = RawFile("be.bin", S(170) + 300, S(10) - 300, true);
  layout.push_back({S(170) + 300, S(10) - 300, SampleFormat::kRawBigEndian, be, 0, 0, 2});
  // The file starts 1000 samples before the extent, and the extent skips 1000 samples. Ignoring
  // the skip would give positions 1000 too low.
  const std::string wav = SoundFile("stereo.wav", S(180) - 1000, S(10) + 1000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  layout.push_back({S(180), S(10), SampleFormat::kSoundFile, wav, 0, 1000, 2});
  const std::string flac = SoundFile("mono.flac", 0, S(10), 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  layout.push_back({S(190), S(10), SampleFormat::kSoundFile, flac, 0, 0, 1});
  // The little-endian file has a header of 100 bytes: write it in front.
  {
    // The whole body must be in memory before the output stream opens, since opening it empties
    // the same file.
    std::ifstream in(le, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(le, std::ios::binary);
    out << std::string(100 - 0, 'h') << body.substr(100);  // the first 25 samples are the header's place
  }
  ImageSource source(layout);
  std::vector<bool> ok;
  // Frames 148 to 201 are read, two more at either end than the layout covers. Those outside
  // frames must come back as silence with their flags true.
  const std::vector<std::uint64_t> p = ReadPositions(source, 148, 54, ok);
  for (std::size_t i = 0; i < 54; ++i) EXPECT_TRUE(ok[i]) << i;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::uint64_t at = S(148) + i;
    std::uint64_t want = 0;
    if (at >= S(150) && at < S(160)) want = at;
    if (at >= S(170) + 300 && at < S(190)) want = at;
    if (at >= S(190) && at < S(200)) {
      // The mono file counts from 0 rather than from S(190), and its one channel must appear on
      // both sides, so the expected value is the left half decoded against itself.
      const std::int16_t l = PositionLeft(at - S(190));
      ASSERT_EQ(p[i], DecodePosition(l, l)) << i;
      continue;
    }
    ASSERT_EQ(p[i], want) << "sample " << i << " at " << at;
  }
  for (const std::string& f : {le, be, wav, flac}) std::remove(f.c_str());
}

TEST(ImageSource, AFileCutShortSilencesOnlyTheFramesItLacks) {
  const std::string path = RawFile("short.bin", S(150), S(5) + 100, false);  // 5 frames and a bit of the sixth
  // The extent claims 20 frames although the file ends 100 samples into the sixth.
  ImageSource source({{S(150), S(20), SampleFormat::kRawLittleEndian, path, 0, 0, 2}});
  std::vector<bool> ok;
  const std::vector<std::uint64_t> p = ReadPositions(source, 150, 10, ok);
  for (std::size_t f = 0; f < 10; ++f) EXPECT_EQ(ok[f], f < 5) << f;
  // Frame 155 is zero throughout, even for the 100 samples the file does have: a frame is
  // delivered whole or silenced whole, and its flag says which.
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], i < S(5) ? S(150) + i : 0) << i;
  ImageSource missing({{S(150), S(20), SampleFormat::kSoundFile, "/nonexistent.flac", 0, 0, 2}});
  // A file that cannot be opened shows up as false flags when frames are read, not as a failure to
  // construct the source.
  ReadPositions(missing, 150, 2, ok);
  EXPECT_FALSE(ok[0]);
  EXPECT_FALSE(ok[1]);
  std::remove(path.c_str());
}

// Takes left and right values together. The result is exactly 0 only when each value is 0, which
// the silence checks below rely on; pcm must not be empty.
double Rms(const std::vector<std::int16_t>& pcm) {
  double sum = 0;
  for (std::int16_t v : pcm) sum += double(v) * v;
  return std::sqrt(sum / static_cast<double>(pcm.size()));
}

std::vector<std::int16_t> DemoFrames(DemoSource& demo, std::uint32_t frame, std::uint32_t count) {
  std::vector<std::int16_t> pcm(std::size_t{count} * kValuesPerFrame);
  std::unique_ptr<bool[]> ok(new bool[count]);
  demo.Read(frame, count, pcm.data(), ok.get());
  // The flags must be true for frames outside the tracks as well, because the silence checks at
  // the end of the next test come through here.
  for (std::uint32_t i = 0; i < count; ++i) EXPECT_TRUE(ok[i]);
  return pcm;
}

TEST(DemoSource, EachTrackIsItsOwnAudibleDeterministicPiece) {
  const host::DiscToc toc = host::DemoDisc();
  DemoSource demo(toc);
  DemoSource again(toc);
  ASSERT_EQ(toc.tracks.size(), 12u);
  std::vector<std::vector<std::int16_t>> middles;
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    const std::uint32_t start = toc.tracks[t].start;
    // A track ends where the next one starts, the last one at the lead-out.
    const std::uint32_t end = t + 1 < toc.tracks.size() ? toc.tracks[t + 1].start : toc.leadOut;
    const std::uint32_t mid = start + (end - start) / 2;
    // 75 frames are one second of sound, taken from the middle to stay clear of the fade that the
    // check on the track's final frame looks for.
    std::vector<std::int16_t> m = DemoFrames(demo, mid, 75);
    EXPECT_EQ(m, DemoFrames(again, mid, 75)) << "track " << t + 1 << " is the same every time";
    EXPECT_GT(Rms(m), 1500) << "track " << t + 1 << " is heard";
    EXPECT_LT(Rms(DemoFrames(demo, end - 1, 1)), Rms(m) / 10) << "track " << t + 1 << " fades out";
    for (const auto& other : middles) EXPECT_NE(m, other);
    middles.push_back(std::move(m));
  }
  // The same frame read on its own or within a longer read.
  const std::vector<std::int16_t> long_ = DemoFrames(demo, 20000, 16);
  const std::vector<std::int16_t> one = DemoFrames(demo, 20007, 1);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), long_.begin() + 7 * kValuesPerFrame));
  // A piece is made as it is read: whatever was read of it before, and in
  // whatever order, every frame is the same, over more than a whole loop
  // (four bars, some ten seconds) and across its repeat.
  {
    // 1200 frames are 16 seconds, longer than one loop. Both sources are new, so nothing read
    // earlier in this test can have prepared the piece for them.
    const std::uint32_t from = toc.tracks[2].start + 10, count = 1200;
    DemoSource forwards(toc), backwards(toc);
    const std::vector<std::int16_t> all = DemoFrames(forwards, from, count);
    // Testing before decrementing lets the unsigned index run from 1199 down to 0 without
    // wrapping.
    for (std::uint32_t i = count; i-- > 0;) {
      const std::vector<std::int16_t> f = DemoFrames(backwards, from + i, 1);
      ASSERT_TRUE(std::equal(f.begin(), f.end(), all.begin() + std::size_t{i} * kValuesPerFrame)) << "frame " << i;
      ASSERT_GT(Rms(f), 0) << "frame " << i << " was made";
    }
  }
  // Before the first track and past the lead-out: silence.
  EXPECT_EQ(Rms(DemoFrames(demo, 0, 150)), 0);
  EXPECT_EQ(Rms(DemoFrames(demo, toc.leadOut, 10)), 0);
}

}  // namespace
}  // namespace audio_test
