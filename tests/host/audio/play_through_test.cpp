// Play through a disc's track changes on the virtual clock: a range that
// ends on the next audio track's start runs on into it, play ends for the
// player as the range's last sample is heard, and the next track's play
// takes up what is already on its way; anything else cuts it as a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/audio/level_ramp.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

constexpr std::uint64_t S(std::uint32_t frame) { return std::uint64_t{frame} * SAMPLES_PER_FRAME; }
constexpr std::size_t kMs = SAMPLES_PER_SECOND / 1000;

// Three audio tracks of one, two and one and a third seconds.
const std::vector<FrameRange> kAlbum = {{150, 225}, {225, 375}, {375, 475}};

void SetTracks(Harness& h, std::vector<FrameRange> tracks) {
  std::lock_guard lock(h.mutex);
  h.core.SetTracks(std::move(tracks));
}

std::uint64_t TrueHeard(Harness& h) {
  if (h.fake() != nullptr) h.fake()->Delay();
  return h.recording->samples();
}

// From sample `skip` of the recording on, the positions run exactly from
// `from` + `skip` to `to`.
::testing::AssertionResult RunsExactly(const Recording& r, std::size_t skip, std::uint64_t from, std::uint64_t to) {
  const std::vector<std::uint64_t> p = r.Positions();
  if (p.size() != to - from)
    return ::testing::AssertionFailure() << "heard " << p.size() << " samples, expected " << to - from;
  for (std::size_t i = skip; i < p.size(); ++i)
    if (p[i] != from + i)
      return ::testing::AssertionFailure() << "sample " << i << " is position " << p[i] << ", expected " << from + i;
  return ::testing::AssertionSuccess();
}

// How many samples heard lie in [from, to).
std::size_t HeardWithin(const Recording& r, std::uint64_t from, std::uint64_t to) {
  const std::vector<std::uint64_t> p = r.Positions();
  return static_cast<std::size_t>(
      std::count_if(p.begin(), p.end(), [&](std::uint64_t x) { return x >= from && x < to; }));
}

// Plays the tracks one after the other as the player does: each play when
// the one before has ended, `turnMs` later; nothing is dropped on the
// way. Returns, per track change, how long after the range's last sample
// was heard play was seen to end.
std::vector<std::int64_t> PlayAsThePlayerDoes(Harness& h, const std::vector<FrameRange>& tracks, int turnMs) {
  std::vector<std::int64_t> late;
  for (const FrameRange& track : tracks) {
    if (h.fake() != nullptr) {
      EXPECT_EQ(h.fake()->drops, 0) << "before the play at " << track.start;
    }
    h.Play(track.start, track.end);
    std::int64_t heardAt = -1;
    const std::uint64_t end = S(track.end) - S(tracks.front().start);
    const bool ended = h.RunUntil(
        [&] {
          if (heardAt < 0 && TrueHeard(h) >= end) heardAt = h.clock.now;
          return !h.Active();
        },
        5000);
    EXPECT_TRUE(ended) << "track at " << track.start;
    late.push_back(heardAt < 0 ? -1 : h.clock.now - heardAt);
    h.RunMs(turnMs);
  }
  return late;
}

// Through sinks of every kind (a device's exact delay, a server's estimate
// that says more than it holds, a paced file's four seconds), with the
// player taking its time or none: every sample of the album is heard once,
// in order, with no ramp at a track change, nothing dropped, and play is
// seen to end the moment the range's last sample is heard.
TEST(PlayThrough, ANaturalTrackChangeRunsStraightThrough) {
  struct Case {
    const char* name;
    std::size_t buffer;
    long extraDelay;
    int turnMs;
  };
  for (const Case& c :
       {Case{"a device, the player at once", 8820, 0, 0}, Case{"a device, 15 ms a turn", 8820, 0, 15},
        Case{"a device, 300 ms a turn", 8820, 0, 300}, Case{"a server's estimate, 15 ms a turn", 44100, 1764, 15},
        Case{"a paced file of 4 s", 4 * 44100, 0, 15}}) {
    FakeSink::Knobs knobs;
    knobs.buffer = c.buffer;
    knobs.extraDelay = c.extraDelay;
    Harness h({}, knobs, {}, true, /*ramps=*/true);
    SetTracks(h, kAlbum);
    const std::vector<std::int64_t> late = PlayAsThePlayerDoes(h, kAlbum, c.turnMs);
    h.RunMs(500);
    // The first samples rise from silence; from there on, all as it is.
    EXPECT_TRUE(RunsExactly(*h.recording, h.core.RampSamples(), S(150), S(475))) << c.name;
    ASSERT_EQ(late.size(), 3u);
    for (std::size_t i = 0; i + 1 < late.size(); ++i) {
      EXPECT_GE(late[i], 0) << c.name << ", change " << i;
      // A server's estimate says more than it holds: it is believed.
      const std::int64_t bound = 2000 + c.extraDelay * 1000000 / 44100;
      EXPECT_LE(late[i], bound) << c.name << ", change " << i;
    }
  }
}

// Keys at a track change: a jump just before the range's end or while it
// runs on is a jump (nothing of the next track after it); a pause in the
// last 50 ms resumes exactly and still runs on; a stop while it runs on (a
// disc taken out, the end) cuts it at once; a run-on nobody takes up is cut
// after a second.
TEST(PlayThrough, CommandsAtTheTrackChange) {
  enum class Act { JumpBefore, JumpAfter, PauseBefore, StopAfter, Nothing };
  struct Case {
    const char* name;
    Act act;
    int ms;  // before the end heard (JumpBefore, PauseBefore) or after it
  };
  for (const Case& c :
       {Case{"a jump 100 ms before the end", Act::JumpBefore, 100},
        Case{"a jump 5 ms after the end", Act::JumpAfter, 5},
        Case{"a pause 40 ms before the end", Act::PauseBefore, 40},
        Case{"a stop 5 ms after the end", Act::StopAfter, 5}, Case{"nothing after the end", Act::Nothing, 0}}) {
    Harness h;
    SetTracks(h, kAlbum);
    h.Play(150, 225);
    if (c.act == Act::JumpBefore || c.act == Act::PauseBefore) {
      ASSERT_TRUE(h.RunUntil([&] { return TrueHeard(h) + c.ms * kMs >= S(75); }, 3000)) << c.name;
      if (c.act == Act::JumpBefore) {
        h.Play(375, 475);
        ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000)) << c.name;
        h.RunMs(200);
        EXPECT_EQ(HeardWithin(*h.recording, S(225), S(375)), 0u) << c.name << ": nothing of the next track";
        EXPECT_EQ(HeardWithin(*h.recording, S(375), S(475)), S(100)) << c.name;
        continue;
      }
      h.Pause();
      h.RunMs(300);
      ASSERT_TRUE(h.Resume()) << c.name;
      ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 3000)) << c.name;
      h.RunMs(15);
      h.Play(225, 375);
      ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 4000)) << c.name;
      // Play ends within a sample of the range's end (the head runs on
      // between the sink's reports); it runs on into the last track.
      h.RunMs(5);
      Recording upToTheEnd = *h.recording;
      ASSERT_GE(upToTheEnd.samples(), S(375) - S(150)) << c.name;
      upToTheEnd.pcm.resize(2 * (S(375) - S(150)));
      EXPECT_TRUE(RunsExactly(upToTheEnd, 0, S(150), S(375))) << c.name;
      continue;
    }
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 3000)) << c.name;
    EXPECT_NEAR(static_cast<double>(TrueHeard(h)), static_cast<double>(S(75)), 2.0 * kMs) << c.name;
    EXPECT_EQ(h.Head(), 225u) << c.name;
    h.RunMs(c.ms);
    if (c.act == Act::JumpAfter) h.Play(375, 475);
    if (c.act == Act::StopAfter) {
      std::lock_guard lock(h.mutex);
      h.core.Stop(h.clock.now);
    }
    h.RunMs(2000);
    const std::size_t ranOn = HeardWithin(*h.recording, S(225), S(375));
    if (c.act == Act::Nothing) {
      // Cut a second after the range's end, as a stop would.
      EXPECT_NEAR(static_cast<double>(ranOn), 44100.0, 3.0 * kMs) << c.name;
      EXPECT_FALSE(h.Active()) << c.name;
    } else {
      // What ran on is heard up to the command, and nothing after it.
      EXPECT_LE(ranOn, (c.ms + 2) * kMs) << c.name;
    }
    EXPECT_TRUE(RunsExactly(*h.recording, 0, S(150), S(150) + h.recording->samples()) || c.act == Act::JumpAfter)
        << c.name;
    EXPECT_EQ(HeardWithin(*h.recording, S(375), S(475)), c.act == Act::JumpAfter ? S(100) : 0u) << c.name;
  }
}

// It never runs on past the last track, into a data track, or from a range
// that ends inside a track.
TEST(PlayThrough, WhereItStops) {
  struct Case {
    const char* name;
    std::vector<FrameRange> tracks;
    std::uint32_t from, to;
  };
  for (const Case& c :
       {Case{"the last track", kAlbum, 375, 475}, Case{"a data track next", {{150, 225}, {300, 400}}, 150, 225},
        Case{"a range inside a track", kAlbum, 150, 200}, Case{"a disc of one track", {{150, 225}}, 150, 225}}) {
    Harness h;
    SetTracks(h, c.tracks);
    h.Play(c.from, c.to);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000)) << c.name;
    h.RunMs(1500);
    EXPECT_TRUE(RunsExactly(*h.recording, 0, S(c.from), S(c.to))) << c.name;
  }
}

// A track of one frame, shorter than the player's turn: its play ends at
// once, and the next one still takes up what runs on.
TEST(PlayThrough, ATrackShorterThanThePlayersTurn) {
  const std::vector<FrameRange> tracks = {{150, 225}, {225, 226}, {226, 300}};
  Harness h;
  SetTracks(h, tracks);
  PlayAsThePlayerDoes(h, tracks, 15);
  EXPECT_TRUE(RunsExactly(*h.recording, 0, S(150), S(300)));
}

// A volume step goes from the old gains to the new over the ramp: every
// sample lies between its two levels, none is lost or repeated.
TEST(PlayThrough, AVolumeStepRampsWithoutPassingThroughSilence) {
  for (const std::uint8_t to : {std::uint8_t{128}, std::uint8_t{0}, std::uint8_t{255}}) {
    Harness h({}, {}, {}, true, /*ramps=*/true);
    const std::size_t ramp = h.core.RampSamples();
    Channels from;
    from.volume[0] = from.volume[1] = 200;
    {
      std::lock_guard lock(h.mutex);
      h.core.SetChannels(from, h.clock.now);
    }
    h.Play(150, 600);
    h.RunMs(700);
    Channels next = from;
    next.volume[0] = next.volume[1] = to;
    const std::size_t at = TrueHeard(h);
    {
      std::lock_guard lock(h.mutex);
      h.core.SetChannels(next, h.clock.now);
    }
    h.RunMs(700);
    const std::vector<std::int16_t>& pcm = h.recording->pcm;
    ASSERT_GT(pcm.size() / 2, at + 44100 / 2);
    std::size_t between = 0;
    for (std::size_t i = 2 * ramp; i < pcm.size(); ++i) {
      const std::uint64_t sample = S(150) + i / 2;
      const int raw = i % 2 == 0 ? PositionLeft(sample) : PositionRight(sample);
      const int a = raw * 200 / 255, b = raw * to / 255;
      const int v = pcm[i];
      if (i / 2 < at) {
        ASSERT_EQ(v, a) << "sample " << i / 2 << " before the step";
      } else if (v != b) {
        ASSERT_GE(v, std::min(a, b)) << "sample " << i / 2;
        ASSERT_LE(v, std::max(a, b)) << "sample " << i / 2;
        ASSERT_LT(i / 2, at + ramp) << "sample " << i / 2 << " after the ramp";
        between += i % 2;
      }
    }
    EXPECT_GT(between, 0u) << int{to} << ": the step ramps";
    EXPECT_EQ(h.fake()->drops, 1);
  }
}

}  // namespace
}  // namespace audio_test
