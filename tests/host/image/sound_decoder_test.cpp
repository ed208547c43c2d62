// Sound files as rippers write them: each format decodes to the samples it
// holds, scaled to 16 bits, and a file that lies about itself is a reason
// or plays what it holds, never noise.
#include "host/image/sound_decoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
extern "C" {
#include <libavutil/crc.h>
}

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "host/audio/image_source.h"
#include "host/image/disc_image.h"
#include "host/image/image_readers.h"
#include "tests/host/image/image_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A 1 kHz tone at half scale on the left and a 250 Hz one at quarter scale
// on the right, as 16-bit values.
std::int16_t Tone(long frame, int channel) {
  const double f = channel == 0 ? 1000.0 : 250.0;
  const double a = channel == 0 ? 16384.0 : 8192.0;
  return static_cast<std::int16_t>(std::lround(a * std::sin(2 * kPi * f * static_cast<double>(frame) / kRate)));
}

// Writes the tone through libsndfile in the given format.
void WriteTone(const std::string& path, long frames, int format) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Integers go in as they are; floats as the value over 32768.
  std::vector<int> values;
  std::vector<float> floats;
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      values.push_back(Tone(i, c) * 65536);
      floats.push_back(static_cast<float>(Tone(i, c)) / 32768.0F);
    }
  const int sub = format & SF_FORMAT_SUBMASK;
  if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_VORBIS)
    sf_writef_float(f, floats.data(), frames);
  else
    sf_writef_int(f, values.data(), frames);
  sf_close(f);
}

// The share of the left channel's energy that is the 1 kHz tone: near 1
// for the tone, near 0 for noise or silence.
double ToneShare(const std::vector<std::int16_t>& stereo) {
  double re = 0, im = 0, all = 0;
  const std::size_t n = stereo.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = stereo[2 * i];
    re += v * std::cos(2 * kPi * 1000.0 * static_cast<double>(i) / kRate);
    im += v * std::sin(2 * kPi * 1000.0 * static_cast<double>(i) / kRate);
    all += v * v;
  }
  return all == 0 ? 0 : 2 * (re * re + im * im) / (static_cast<double>(n) * all);
}

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

TEST(SoundDecoder, EveryFormatDecodesToItsSamples) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command is not installed (make deps)";
  ImageFolder dir;
  const long frames = kRate * 2;
  WriteTone(dir.Path("tone.wav"), frames, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const struct {
    const char* name;
    const char* encode;  // ffmpeg's arguments, or nullptr: written by libsndfile
    int format;
    int off;  // lossless: every sample as written, within this; -1 lossy
  } cases[] = {
      {"tone.wv", "-c:a wavpack", 0, 0},
      {"tone.tta", "-c:a tta", 0, 0},
      {"tone.m4a", "-c:a alac", 0, 0},
      {"tone.opus", "-c:a libopus -b:a 128k", 0, -1},
      {"tone.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
      // Floats scaled by 32767 come back within one step.
      {"float.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
      {"double.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1},
      {"wide.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0},
      {"tone.aiff", nullptr, SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 0},
      {"tone.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.encode != nullptr) {
      const std::string command = "ffmpeg -loglevel error -y -i " + dir.Path("tone.wav") + " " + c.encode + " " +
                                  dir.Path(c.name) + " </dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    } else {
      WriteTone(dir.Path(c.name), frames, c.format);
    }
    std::string reason;
    auto decoder = host::OpenSoundFile(dir.Path(c.name), reason);
    ASSERT_TRUE(decoder) << reason;
    EXPECT_EQ(decoder->info().channels, 2);
    EXPECT_EQ(decoder->info().rate, kRate);
    EXPECT_NEAR(static_cast<double>(decoder->info().frames), frames, c.off >= 0 ? 0 : kRate / 20);
    // Half a second from the middle, then the start: a seek each way.
    for (const long from : {long{kRate / 2}, 0L}) {
      std::vector<std::int16_t> pcm(kRate, 0);
      ASSERT_EQ(decoder->Read(static_cast<std::uint64_t>(from), pcm.data(), kRate / 2), std::uint64_t{kRate / 2});
      if (c.off >= 0) {
        long wrong = 0;
        for (long i = 0; i < kRate / 2; ++i)
          for (int ch = 0; ch < 2; ++ch)
            wrong += std::abs(pcm[static_cast<std::size_t>(2 * i + ch)] - Tone(from + i, ch)) > c.off;
        EXPECT_EQ(wrong, 0) << "from " << from;
      }
      EXPECT_GT(ToneShare(pcm), 0.9) << "from " << from;
    }
  }
}

// Bytes of a WAVE file: the RIFF header, then the chunks given.
std::string Wave(const std::string& chunks) { return "RIFF" + Le(4 + chunks.size(), 4) + "WAVE" + chunks; }
std::string Fmt(int channels) {
  return "fmt " + Le(16, 4) + Le(1, 2) + Le(static_cast<std::uint64_t>(channels), 2) + Le(kRate, 4) +
         Le(static_cast<std::uint64_t>(kRate * 2 * channels), 4) + Le(static_cast<std::uint64_t>(2 * channels), 2) +
         Le(16, 2);
}
std::string Data(std::uint64_t claimed, const std::string& samples) { return "data" + Le(claimed, 4) + samples; }

TEST(SoundDecoder, FilesThatLieAreAReasonOrPlayWhatTheyHold) {
  std::string samples;
  for (long i = 0; i < 1000; ++i)
    for (int c = 0; c < 2; ++c) samples += Le(static_cast<std::uint16_t>(Tone(i, c)), 2);
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;  // nullptr: it opens, 1000 frames of the tone
  } cases[] = {
      {"no channels", Wave(Fmt(0) + Data(samples.size(), samples)), "a WAVE file that cannot be decoded"},
      {"no fmt chunk", Wave(Data(samples.size(), samples)), "a WAVE file that cannot be decoded"},
      {"a data size past the end", Wave(Fmt(2) + Data(1 << 30, samples)), nullptr},
      {"six channels", Wave(Fmt(6) + Data(samples.size(), samples)), "6 channels"},
      {"a LIST sub-chunk past its list",
       Wave(Fmt(2) + "LIST" + Le(22, 4) + "INFOISFT" + Le(0xFFFFFFFF, 4) + "Lavf59" + Data(samples.size(), samples)),
       "a WAVE file whose LIST chunk is damaged"},
      {"a whole LIST chunk",
       Wave(Fmt(2) + "LIST" + Le(18, 4) + "INFOISFT" + Le(5, 4) + "Lavf5" + std::string(1, '\0') +
            Data(samples.size(), samples)),
       nullptr},
      {"no samples", Wave(Fmt(2) + Data(0, "")), "no samples"},
      {"raw bytes", samples, "not a sound file"},
      {"a WavPack header and nothing", "wvpk" + std::string(60, '\x01'), "a WavPack file that cannot be decoded"},
      {"a Monkey's Audio header and nothing", "MAC " + std::string(60, '\0'), "a Monkey's Audio file"},
      {"an MP4 header and nothing", Le(24, 4) + "ftypM4A " + std::string(16, '\0'), "an MP4 file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reason;
    auto decoder = host::OpenSoundDecoder(host::MemoryBytes(c.bytes), "x.wav", reason);
    if (c.reason != nullptr) {
      EXPECT_FALSE(decoder);
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_EQ(reason.find(" (x.wav)"), reason.size() - 8) << "the verdict, then the file: " << reason;
      continue;
    }
    ASSERT_TRUE(decoder) << reason;
    EXPECT_EQ(decoder->info().frames, 1000u);
    std::vector<std::int16_t> pcm(4000, 0);
    EXPECT_EQ(decoder->Read(0, pcm.data(), 2000), 1000u);
    EXPECT_EQ(pcm[2 * 999], Tone(999, 0));
  }
}

// A ripper's sheet naming a WavPack file: the disc plays the file's samples.
TEST(SoundDecoder, ASheetNamingAWavPackFilePlaysItsSamples) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command is not installed (make deps)";
  ImageFolder dir;
  WriteTone(dir.Path("tone.wav"), kRate * 4, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string command = "ffmpeg -loglevel error -y -i " + dir.Path("tone.wav") + " -c:a wavpack '" +
                              dir.Path("Album - 01.wv") + "' </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string reason;
  auto image = host::ReadDiscImage(dir.Write("album.cue",
                                             "FILE \"D:\\Rips\\Album - 01.wv\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                                             "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:02:00\r\n"),
                                   reason);
  ASSERT_TRUE(image) << reason;
  EXPECT_EQ(image->toc.leadOut, 150u + 4 * 75);
  host::audio::ImageSource source(image->layout);
  // Track 2's first ten frames, then track 1's.
  for (const std::uint32_t frame : {150u + 150, 150u}) {
    std::vector<std::int16_t> pcm(10 * 588 * 2);
    bool ok[10];
    source.Read(frame, 10, pcm.data(), ok);
    const long first = (static_cast<long>(frame) - 150) * 588;
    long wrong = 0;
    for (long i = 0; i < 10 * 588; ++i)
      for (int ch = 0; ch < 2; ++ch) wrong += pcm[static_cast<std::size_t>(2 * i + ch)] != Tone(first + i, ch);
    EXPECT_EQ(wrong, 0) << "frame " << frame;
    for (const bool good : ok) EXPECT_TRUE(good);
  }
}

// A sheet that calls a file WAVE never plays its bytes as samples.
TEST(SoundDecoder, ASheetsWaveFileThatIsNoSoundFileIsAReason) {
  ImageFolder dir;
  dir.Raw("album.wav", 100);
  dir.Write("fake.wv", "wvpk" + std::string(5000, '\x55'));
  for (const char* name : {"album.wav", "fake.wv"}) {
    std::string reason;
    const auto image = host::ReadDiscImage(
        dir.Write("a.cue", std::string("FILE \"") + name + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
        reason);
    EXPECT_FALSE(image) << name;
    EXPECT_NE(reason.find(name), std::string::npos) << reason;
  }
}

// TAK, as its encoder writes a file of a few samples: the "tBaK" mark, a
// stream-information block, the end block, then one frame, the last, that
// holds its samples as they are (a frame of fewer than 16 samples is not
// predicted). Bits are written from each byte's lowest up; every block and
// frame part ends in its CRC-24.
class TakWriter {
 public:
  void Bits(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (bit_ % 8)));
      ++bit_;
    }
  }
  void Align() { bit_ = (bit_ + 7) / 8 * 8; }
  // The CRC of what was written since from, after it.
  void Crc(std::size_t from) {
    Align();
    const std::uint32_t crc = av_crc(av_crc_get_table(AV_CRC_24_IEEE), 0xCE04B7U,
                                     reinterpret_cast<const std::uint8_t*>(bytes_.data()) + from, bytes_.size() - from);
    for (int shift : {16, 8, 0}) bytes_.push_back(static_cast<char>((crc >> shift) & 0xFF));
    bit_ = bytes_.size() * 8;
  }
  std::size_t size() const { return bytes_.size(); }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
  std::size_t bit_ = 0;
};

// The stream information: codec 2 (mono or stereo), frames of 4096 samples,
// samples in all, 16-bit PCM at 44.1 kHz.
void TakStreamInfo(TakWriter& w, std::uint64_t samples, int channels) {
  w.Bits(2, 6);
  w.Bits(0, 4);
  w.Bits(4, 4);
  w.Bits(samples, 35);
  w.Bits(0, 3);
  w.Bits(kRate - 6000, 18);
  w.Bits(16 - 8, 5);
  w.Bits(static_cast<std::uint64_t>(channels - 1), 4);
  w.Bits(0, 1);
}

std::string TakFile(const std::vector<std::vector<std::int16_t>>& channels) {
  const std::size_t samples = channels.front().size();
  TakWriter w;
  w.bytes() = "tBaK";
  w.Bits(1, 8);  // stream information
  const std::size_t sizeAt = w.size();
  w.Bits(0, 24);
  const std::size_t info = w.size();
  TakStreamInfo(w, samples, static_cast<int>(channels.size()));
  w.Crc(info);
  const std::size_t length = w.size() - info;
  for (int b = 0; b < 3; ++b) w.bytes()[sizeAt + static_cast<std::size_t>(b)] = static_cast<char>(length >> (8 * b));
  w.Bits(0, 32);  // the end block
  const std::size_t frame = w.size();
  w.Bits(0xA0FF, 16);
  w.Bits(0x3, 3);  // the last frame, with the stream information
  w.Bits(0, 21);
  w.Bits(samples - 1, 14);
  w.Bits(0, 2);
  TakStreamInfo(w, samples, static_cast<int>(channels.size()));
  w.Bits(0, 6);
  w.Crc(frame);
  const std::size_t data = w.size();
  for (const auto& channel : channels)
    for (const std::int16_t v : channel) w.Bits(static_cast<std::uint16_t>(v), 16);
  w.Crc(data);
  return w.bytes();
}

// FFmpeg decodes TAK; a .tak file is among the sound endings a sheet's
// WAVE name is looked for with.
TEST(SoundDecoder, TakDecodesAndIsFoundForASheetsWaveName) {
  ImageFolder dir;
  const std::vector<std::int16_t> left = {0, 1000, -1000, 32767, -32768, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const std::vector<std::int16_t> right = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, 300};
  dir.Write("Album.tak", TakFile({left, right}));
  std::string reason;
  auto decoder = host::OpenSoundFile(dir.Path("Album.tak"), reason);
  ASSERT_TRUE(decoder) << reason;
  EXPECT_EQ(decoder->info().channels, 2);
  EXPECT_EQ(decoder->info().frames, left.size());
  std::vector<std::int16_t> pcm(2 * left.size(), 0);
  ASSERT_EQ(decoder->Read(0, pcm.data(), left.size()), left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(pcm[2 * i], left[i]) << i;
    EXPECT_EQ(pcm[2 * i + 1], right[i]) << i;
  }
  const auto image = host::ReadDiscImage(
      dir.Write("a.cue", "FILE \"Album.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"), reason);
  ASSERT_TRUE(image) << reason;
  EXPECT_EQ(image->layout.at(0).path, dir.Path("Album.tak"));
  // A file that only begins like one names what it looks like.
  dir.Write("fake.tak", "tBaK" + std::string(100, '\x55'));
  EXPECT_FALSE(host::OpenSoundFile(dir.Path("fake.tak"), reason));
  EXPECT_NE(reason.find("a TAK file that cannot be decoded"), std::string::npos) << reason;
}

}  // namespace
