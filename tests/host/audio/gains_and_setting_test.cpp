/*
 * Checks the two pure steps around the engine's output: applying per-output volume and routing to
 * 16-bit stereo samples, and parsing the text that selects an audio output. The gain tests go from
 * hand-worked rows to every sample value at every volume, and expect sample * volume / 255 in
 * integer arithmetic. The parser test runs accepted and rejected texts through one table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/audio/audio_setting.h"
#include "host/audio/channel_gains.h"

namespace {

using namespace host::audio;

TEST(ChannelGains, VolumeAndRoutingTable) {
  // Input (1, 0): the outputs swap sides. Values truncate toward zero.
  struct Row {
    std::uint8_t volume;
    std::int16_t left, right;        // in
    std::int16_t outLeft, outRight;  // out: left from right, right from left
  };
  // At volume 128, -1000 gives -128000 / 255 = -501.96, hence -501 where rounding down would give
  // -502. At volume 5, 51 is the smallest sample that is still heard: 255 / 255 = 1, but 250 / 255
  // = 0.
  const Row rows[] = {
      {255, 32767, -32768, -32768, 32767}, {0, 32767, -32768, 0, 0}, {128, 1000, -1000, -501, 501},
      {5, 1000, -1000, -19, 19},           {5, 51, -51, -1, 1},      {5, 50, -50, 0, 0},
      {128, 32767, -32768, -16448, 16447}, {255, 1, -1, -1, 1},
  };
  for (const Row& row : rows) {
    Channels c;
    c.input[0] = 1;
    c.input[1] = 0;
    c.volume[0] = c.volume[1] = row.volume;
    const std::int16_t in[2] = {row.left, row.right};
    std::int16_t out[2] = {};
    ApplyGains(c, in, out, 1);
    EXPECT_EQ(out[0], row.outLeft) << int(row.volume) << " " << row.left;
    EXPECT_EQ(out[1], row.outRight) << int(row.volume) << " " << row.right;
  }
}

// Over a whole buffer, each output keeps its own volume, at every sample
// (full volume and others), whether or not out is in.
TEST(ChannelGains, EachOutputItsOwnVolumeOverABuffer) {
  for (const std::uint8_t left : {std::uint8_t{255}, std::uint8_t{100}, std::uint8_t{0}}) {
    // Only the volumes are set, so the expected values also rely on the default routing being left
    // to left and right to right.
    Channels c;
    c.volume[0] = left;
    c.volume[1] = 201;
    std::vector<std::int16_t> in(2 * 37), out(in.size());
    // The multiplier is odd, so no value repeats within the buffer, and the samples spread over
    // both signs, starting at -32768.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>((i * 7919 % 65536) - 32768);
    ApplyGains(c, in.data(), out.data(), 37);
    // Working in place on a copy keeps `in` intact for the expected values below.
    std::vector<std::int16_t> same = in;
    ApplyGains(c, same.data(), same.data(), 37);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const int volume = i % 2 == 0 ? left : 201;
      ASSERT_EQ(out[i], in[i] * volume / 255) << int(left) << " sample " << i;
      ASSERT_EQ(same[i], out[i]) << int(left) << " sample " << i;
    }
  }
}

// Every sample value at every volume comes out as the integer division
// says, on the left and on the right.
TEST(ChannelGains, EverySampleAtEveryVolumeIsTheIntegerQuotient) {
  std::vector<std::int16_t> in(2 * 65536), out(in.size());
  for (std::size_t i = 0; i < 65536; ++i) {
    in[2 * i] = static_cast<std::int16_t>(static_cast<int>(i) - 32768);
    // Left climbs from -32768 while right falls from 32767, so each side passes through all 65536
    // values.
    in[2 * i + 1] = static_cast<std::int16_t>(32767 - static_cast<int>(i));
  }
  // An int counter is needed: a std::uint8_t would wrap from 255 to 0 and the loop would not end.
  // The right volume runs the opposite way, so each side still meets all 256 volumes.
  for (int volume = 0; volume <= 255; ++volume) {
    Channels c;
    c.volume[0] = static_cast<std::uint8_t>(volume);
    c.volume[1] = static_cast<std::uint8_t>(255 - volume);
    ApplyGains(c, in.data(), out.data(), 65536);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const int v = i % 2 == 0 ? volume : 255 - volume;
      ASSERT_EQ(out[i], in[i] * v / 255) << "volume " << v << " sample " << in[i];
    }
  }
}

// The left output takes input 2 and comes out as 0 in both sample pairs, while the right keeps its
// own channel unchanged at volume 255.
TEST(ChannelGains, InputsTwoAndThreeAreSilentAndOutputsTwoAndThreeUnheard) {
  Channels c;
  c.input[0] = 2;
  c.input[1] = 1;
  c.volume[1] = 255;
  c.volume[2] = c.volume[3] = 0;  // outputs 2 and 3 change nothing heard
  std::int16_t pcm[4] = {100, 200, -300, -400};
  ApplyGains(c, pcm, pcm, 2);
  EXPECT_EQ(pcm[0], 0);
  EXPECT_EQ(pcm[1], 200);
  EXPECT_EQ(pcm[2], 0);
  EXPECT_EQ(pcm[3], -400);
}

TEST(AudioSetting, Table) {
  using K = AudioSetting::Kind;
  struct Row {
    const char* text;
    bool ok;
    K kind;
    const char* argument;
  };
  // Only the first colon separates kind from argument, so "alsa:hw:1,0" yields "hw:1,0". A colon
  // with nothing after it is refused even for kinds that may stand alone, and case and leading
  // spaces matter. In refused rows the kind and argument are fillers that are not compared.
  const Row rows[] = {
      {"", true, K::Auto, ""},
      {"auto", true, K::Auto, ""},
      {"silent", true, K::Silent, ""},
      {"alsa", true, K::Alsa, ""},
      {"alsa:hw:1,0", true, K::Alsa, "hw:1,0"},
      {"alsa:null", true, K::Alsa, "null"},
      {"pulse", true, K::Pulse, ""},
      {"pulse:unix:/run/p/native", true, K::Pulse, "unix:/run/p/native"},
      {"wav:/tmp/out.wav", true, K::Wav, "/tmp/out.wav"},
      {"wav:a:b.wav", true, K::Wav, "a:b.wav"},
      {"wav", false, K::Auto, ""},
      {"wav:", false, K::Auto, ""},
      {"alsa:", false, K::Auto, ""},
      {"silent:x", false, K::Auto, ""},
      {"auto:", false, K::Auto, ""},
      {"ALSA", false, K::Auto, ""},
      {"speakers", false, K::Auto, ""},
      {" auto", false, K::Auto, ""},
  };
  for (const Row& row : rows) {
    std::string error;
    const std::optional<AudioSetting> s = ParseAudioSetting(row.text, error);
    // This has to stop the test on a mismatch, since the checks below dereference `s`.
    ASSERT_EQ(s.has_value(), row.ok) << "'" << row.text << "'";
    if (row.ok) {
      EXPECT_EQ(s->kind, row.kind) << row.text;
      EXPECT_EQ(s->argument, row.argument) << row.text;
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_EQ(error.find('\n'), std::string::npos) << row.text;
      // rfind from position 0 can match only at the very start, so this is a prefix test.
      EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_AUDIO: ", 0), 0u) << error;
    }
  }
}

}  // namespace
