// The engine's decisions on the virtual clock: what is heard, when play
// counts as playing, and what happens when the source or the sink fails.
#include <gtest/gtest.h>

#include <string>

#include "host/audio/level_ramp.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

constexpr std::uint64_t S(std::uint32_t frame) { return std::uint64_t{frame} * SAMPLES_PER_FRAME; }

// The samples heard are exactly [from, to), in order.
::testing::AssertionResult HeardExactly(const Recording& r, std::uint64_t from, std::uint64_t to) {
  const std::vector<std::uint64_t> p = r.Positions();
  if (p.size() != to - from)
    return ::testing::AssertionFailure() << "heard " << p.size() << " samples, expected " << to - from;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != from + i)
      return ::testing::AssertionFailure() << "sample " << i << " is position " << p[i] << ", expected " << from + i;
  return ::testing::AssertionSuccess();
}

// What the fake device has played up to now.
std::uint64_t TrueHeard(Harness& h) {
  if (h.fake() != nullptr) h.fake()->Delay();
  return h.recording->samples();
}

TEST(EngineCore, HeadIsWhatIsHeardNotWhatIsRead) {
  Harness h;
  h.Play(150, 300);
  ASSERT_TRUE(h.RunUntil([&] { return h.recording->samples() > 0; }, 1000));
  h.RunMs(1000);
  const std::uint64_t heard = TrueHeard(h);
  EXPECT_NEAR(static_cast<double>(h.HeadSample()), static_cast<double>(S(150) + heard), 45.0);
  EXPECT_EQ(h.Head(), 150 + (heard + 22) / SAMPLES_PER_FRAME);
  EXPECT_GE(h.source.reads * 16, 150);  // the whole range was read long ago
  EXPECT_TRUE(h.Active());
}

// The writer sleeps between its rounds (here half a second, into a sink of
// a second); meanwhile the head runs on with what is heard, and does not
// stop at the round's last report, which showed no progress since its first.
TEST(EngineCore, TheHeadMovesWhileTheWriterSleepsBetweenRounds) {
  FakeSink::Knobs deep;
  deep.buffer = 44100;
  deep.period = 11025;
  Harness h({}, deep);
  h.Play(150, 1500);
  ASSERT_TRUE(h.RunUntil([&] { return h.recording->samples() > 0; }, 2000));
  h.RunMs(1000);
  for (int ms = 0; ms < 2000; ++ms) {
    h.Read();
    if (ms % 500 == 0)  // a round: writes until the sink is full
      for (int step = 0; step < 64 && h.writer.Step() == SinkWriter::Next::Again; ++step) {
      }
    h.clock.now += 1000;
    const auto truth = static_cast<double>(S(150) + TrueHeard(h));
    ASSERT_NEAR(static_cast<double>(h.HeadSample()), truth, 45.0) << ms << " ms into the rounds";
  }
}

TEST(EngineCore, PrimingKeepsPlayingAtTheStart) {
  PositionSource::Script script;
  script.blockUs[150] = 2000000;
  Harness h(script);
  h.Play(150, 300);
  for (int ms = 0; ms < 1990; ++ms) {
    ASSERT_TRUE(h.Active()) << ms;
    ASSERT_EQ(h.Head(), 150u) << ms;
    h.Tick();
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.Head() > 160; }, 1000));
}

TEST(EngineCore, PlayEndsWhenTheLastSampleIsHeard) {
  for (std::uint32_t frames : {75u, 5u, 1u}) {  // 5 and 1 are shorter than the sink's start threshold
    Harness h;
    h.Play(150, 150 + frames);
    std::size_t heardWhenEnded = 0;
    std::int64_t allHeardAt = -1;
    ASSERT_TRUE(h.RunUntil(
        [&] {
          if (allHeardAt < 0 && TrueHeard(h) == S(frames)) allHeardAt = h.clock.now;
          if (h.Active()) return false;
          heardWhenEnded = TrueHeard(h);
          return true;
        },
        5000))
        << frames;
    EXPECT_EQ(heardWhenEnded, S(frames)) << frames;
    // Play ends as the last sample is heard, not a while later: the next
    // track follows at once.
    EXPECT_LE(h.clock.now - allHeardAt, 3000) << frames;
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(150 + frames))) << frames;
    EXPECT_EQ(h.Head(), 150 + frames);
  }
}

TEST(EngineCore, PauseAndResumeMeetAtTheExactSample) {
  // Resume long after the pause, and resume before the writer has dropped
  // what the sink held.
  for (int gapMs : {700, 0}) {
    Harness h;
    h.Play(150, 450);
    h.RunMs(1333);
    h.Pause();
    if (gapMs > 0) {
      h.RunMs(gapMs);
      const std::uint64_t heard = TrueHeard(h);
      EXPECT_FALSE(h.Active());
      EXPECT_EQ(h.Head(), 150 + heard / SAMPLES_PER_FRAME) << "the frame being heard, not the last written";
      h.RunMs(gapMs);
      EXPECT_EQ(TrueHeard(h), heard) << "nothing is heard while paused";
    }
    ASSERT_TRUE(h.Resume());
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 10000));
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(450))) << "gap " << gapMs;
  }
}

// A long pause gives a device back to the system (a file stays open); the
// resume opens it again and goes on from the first sample not heard.
TEST(EngineCore, ALongPauseClosesADeviceAndResumeOpensItAgain) {
  for (const bool device : {true, false}) {
    FakeSink::Knobs knobs;
    knobs.closesWhenIdle = device;
    Harness h({}, knobs);
    h.Play(150, 450);
    h.RunMs(1333);
    h.Pause();
    h.RunMs(static_cast<int>(SinkWriter::kIdleCloseUs / 1000) - 500);
    EXPECT_NE(h.writer.sink(), nullptr) << "closed too soon, device " << device;
    h.RunMs(1000);
    EXPECT_EQ(h.writer.sink() == nullptr, device) << "device " << device;
    ASSERT_TRUE(h.Resume());
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 10000));
    EXPECT_EQ(h.opens, device ? 2 : 1);
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(450))) << "device " << device;
  }
}

TEST(EngineCore, NothingOfTheOldRangeAfterANewPlay) {
  PositionSource::Script script;
  script.blockUs[326] = 500000;  // a read of the old range still out when the new play comes
  EngineCore::Params small;
  small.ringFrames = 60;
  small.lowWaterFrames = 40;
  Harness h(script, {}, small);
  h.Play(150, 600);
  ASSERT_TRUE(h.RunUntil([&] { return h.source.reads >= 12; }, 3000));  // 150 + 11 * 16 = 326 in flight
  const std::size_t before = TrueHeard(h);
  h.Play(1000, 1100);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000));
  const std::vector<std::uint64_t> p = h.recording->Positions();
  ASSERT_GE(p.size(), before);
  for (std::size_t i = 0; i < before; ++i) ASSERT_EQ(p[i], S(150) + i);
  std::size_t first = before;
  while (first < p.size() && p[first] < S(1000)) ++first;
  ASSERT_EQ(p.size() - first, S(100));
  for (std::size_t i = first; i < p.size(); ++i) ASSERT_EQ(p[i], S(1000) + (i - first)) << i;
  // The old range ends where it was cut off: nothing of it after the drop.
  for (std::size_t i = before; i < first; ++i) ASSERT_EQ(p[i], S(150) + i);
}

// A command that comes while the writer is dropping for the one before,
// with the new range read at once (the drive had it read ahead): the new
// range is heard from its first sample, the one it replaced not at all.
TEST(EngineCore, APlayThatComesDuringADropIsHeardFromItsFirstSample) {
  Harness h;
  h.Play(150, 600);
  ASSERT_TRUE(h.RunUntil([&] { return h.recording->samples() > 0; }, 1000));
  h.RunMs(500);
  ASSERT_NE(h.fake(), nullptr);
  h.fake()->beforeDrop = [&] {
    h.Play(2000, 2100);
    h.Read();
  };
  h.Play(1000, 1300);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000)) << "the play never ends";
  const std::vector<std::uint64_t> p = h.recording->Positions();
  std::size_t first = 0;
  while (first < p.size() && p[first] < S(1000)) ++first;
  ASSERT_EQ(p.size() - first, S(100)) << "heard from position " << (first < p.size() ? p[first] : 0);
  for (std::size_t i = first; i < p.size(); ++i) ASSERT_EQ(p[i], S(2000) + (i - first)) << i;
}

TEST(EngineCore, ReadErrors) {
  struct Row {
    const char* name;
    PositionSource::Script script;
    bool retryable;
    std::uint64_t bad;
  };
  PositionSource::Script once, always, noRetry;
  once.failOnce = {200, 201};
  always.failAlways = {200};
  noRetry.failOnce = {200};
  const Row rows[] = {{"fails once", once, true, 0}, {"fails always", always, true, 1}, {"file", noRetry, false, 1}};
  for (const Row& row : rows) {
    Harness h(row.script, {}, {}, row.retryable);
    h.Play(150, 300);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000)) << row.name;
    EXPECT_EQ(h.core.badFrames(), row.bad) << row.name;
    std::vector<std::uint64_t> p = h.recording->Positions();
    ASSERT_EQ(p.size(), S(150)) << row.name;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const bool silent = row.bad > 0 && i / SAMPLES_PER_FRAME == 50;
      ASSERT_EQ(p[i], silent ? 0 : S(150) + i) << row.name << " sample " << i;
    }
  }
}

// With the level ramps on, a frame that never reads is concealed: silent
// between a fall from the sample before it and a rise to the one after it.
// At the range's first or last frame there is nothing to fall from or rise
// to, and the range is still heard whole, to its end.
TEST(EngineCore, UnreadableFramesAreConcealedToTheRangesEdges) {
  for (const std::uint32_t badFrame : {150u, 200u, 299u}) {
    SCOPED_TRACE("frame " + std::to_string(badFrame));
    PositionSource::Script script;
    script.failAlways = {badFrame};
    Harness h(script, {}, {}, true, true);
    h.Play(150, 300);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 5000));
    const std::vector<std::int16_t>& pcm = h.recording->pcm;
    ASSERT_EQ(pcm.size(), 2 * S(150));
    const std::uint64_t from = S(badFrame - 150);
    const std::size_t ramp = EngineCore::Params{}.rampSamples;
    for (std::uint64_t i = ramp; i < S(150); ++i) {
      if (i >= from && i < from + SAMPLES_PER_FRAME) {
        const std::uint64_t k = i - from;
        const bool silent = pcm[2 * i] == 0 && pcm[2 * i + 1] == 0;
        ASSERT_TRUE(silent || k < ramp || k + ramp >= SAMPLES_PER_FRAME) << "sample " << i;
        continue;
      }
      ASSERT_EQ(DecodePosition(pcm[2 * i], pcm[2 * i + 1]), S(150) + i) << "sample " << i;
    }
    if (badFrame == 200) {
      EXPECT_EQ(pcm[2 * from], PositionLeft(S(150) + from - 1) * 132 / 133) << "the fall";
      EXPECT_EQ(pcm[2 * (from + SAMPLES_PER_FRAME - 1)], PositionLeft(S(150) + from + SAMPLES_PER_FRAME) * 132 / 133)
          << "the rise";
    }
    if (badFrame == 299) {
      EXPECT_EQ(pcm.back(), 0) << "falls to silence at the end";
    }
    EXPECT_EQ(h.core.concealment().concealed(), 2 * SAMPLES_PER_FRAME);
  }
}

TEST(EngineCore, TooManyBadFramesInARowEndPlay) {
  PositionSource::Script script;
  for (std::uint32_t f = 200; f < 275; ++f) script.failAlways.insert(f);
  Harness h(script);
  h.Play(150, 600);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 60000));
  EXPECT_EQ(h.notes.Peek().size(), 1u);
  for (std::uint64_t at : h.recording->Positions()) ASSERT_LT(at, S(275));
}

TEST(EngineCore, AStallFreezesTheHeadAndPlayGoesOn) {
  PositionSource::Script script;
  script.blockUs[230] = 5000000;
  EngineCore::Params small;
  small.ringFrames = 40;
  small.lowWaterFrames = 30;
  Harness h(script, {}, small);
  h.Play(150, 400);
  ASSERT_TRUE(h.RunUntil([&] { return h.source.reads >= 6; }, 5000));
  h.RunMs(1500);  // the ring has run dry by now
  const std::uint32_t frozen = h.Head();
  std::uint32_t last = frozen;
  for (int ms = 0; ms < 2500; ++ms) {
    h.Tick();
    ASSERT_TRUE(h.Active());
    ASSERT_GE(h.Head(), last);
    last = h.Head();
  }
  EXPECT_EQ(h.Head(), frozen);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 10000));
  EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(400)));
  EXPECT_GE(h.core.underruns(), 1u);
}

TEST(EngineCore, AStallTooLongEndsPlay) {
  PositionSource::Script script;
  script.blockUs[166] = 20000000;
  Harness h(script);
  h.Play(150, 600);
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 30000));
  EXPECT_LT(h.clock.now, 1000000 + 16500000);
  EXPECT_EQ(h.notes.Peek().size(), 1u);
}

TEST(EngineCore, ALostSinkGivesWayToSilenceAtTheSamePosition) {
  for (bool eio : {false, true}) {
    Harness h;
    h.Play(150, 1500);
    h.RunMs(1200);
    const std::uint64_t before = h.HeadSample();
    FakeSink* fake = h.fake();
    ASSERT_NE(fake, nullptr);
    const int writes = fake->writes;
    (eio ? fake->knobs().eioForever : fake->knobs().epipeForever) = true;
    h.RunMs(1);
    EXPECT_EQ(h.fake(), nullptr) << "the silent sink took over";
    const std::uint64_t after = h.HeadSample();
    EXPECT_GE(after, before);
    EXPECT_LE(after, before + 8820 + 2 * 588) << "at most what the lost device held";
    h.RunMs(1000);
    EXPECT_NEAR(static_cast<double>(h.HeadSample() - after), 44100.0, 4410.0) << "the head moves in real time";
    EXPECT_TRUE(h.Active());
    ASSERT_EQ(h.notes.Peek().size(), 1u);
    EXPECT_NE(h.notes.Peek()[0].find("lost"), std::string::npos);
    EXPECT_LT(h.writerSteps, 5000) << "no busy loop";
    (void)writes;
    // The real sink is tried again at a later play, at most every 10 s.
    h.Play(150, 300);
    h.RunMs(10);
    EXPECT_EQ(h.opens, 1);
    h.RunMs(9000);
    h.Play(150, 300);
    h.RunMs(10);
    EXPECT_EQ(h.opens, 2);
    EXPECT_NE(h.fake(), nullptr);
  }
}

TEST(EngineCore, ASinkThatWillNotOpenPlaysSilently) {
  Harness h;
  h.openFails = true;
  h.Play(150, 600);
  h.RunMs(10);
  const int reads = h.source.reads;
  h.RunMs(990);
  EXPECT_TRUE(h.Active());
  EXPECT_NEAR(h.Head(), 150 + 75, 4);  // on the clock, in real time
  EXPECT_EQ(h.source.reads, reads) << "on the clock nothing is read";
  ASSERT_EQ(h.notes.Peek().size(), 1u);
  EXPECT_NE(h.notes.Peek()[0].find("fake: no such device"), std::string::npos);
  // The range ends on the clock, at its last frame.
  ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 6000));
  EXPECT_NEAR(static_cast<double>(h.clock.now - 1000000), 450 / 75.0 * 1e6, 20000);
  EXPECT_EQ(h.Head(), 600u);
}

TEST(EngineCore, AMisleadingDelayNeverMovesTheHeadBack) {
  struct Row {
    const char* name;
    FakeSink::Knobs knobs;
  };
  FakeSink::Knobs jitter, periods, extra;
  jitter.jitter = 3969;  // +-90 ms
  periods.delayInPeriods = true;
  extra.extraDelay = 1764;  // 40 ms the device does not hold
  for (const Row& row : {Row{"jitter", jitter}, Row{"periods", periods}, Row{"extra", extra}}) {
    Harness h({}, row.knobs);
    h.Play(150, 300);
    std::uint64_t last = 0;
    for (int ms = 0; ms < 4000 && h.Active(); ++ms) {
      h.Tick();
      const std::uint64_t head = h.HeadSample();
      ASSERT_GE(head, last) << row.name << " at " << ms;
      last = head;
    }
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 1000)) << row.name;
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(300))) << row.name;
  }
}

// A server whose estimate says a quarter of a second less is held than it
// holds (PulseAudio's after a stream ran dry and restarted): the head never
// runs ahead of what is heard, play does not end (and the next play cut
// the last of it) before the last sample is heard, and a pause resumes
// at the first sample not heard.
TEST(EngineCore, ADelayThatSaysLessThanTheSinkHoldsNeitherEndsNorPausesEarly) {
  FakeSink::Knobs optimist;
  optimist.buffer = 44100;
  optimist.period = 11025;
  optimist.extraDelay = -11025;
  {
    Harness h({}, optimist);
    h.Play(150, 300);
    for (int ms = 0; ms < 4000 && h.Active(); ++ms) {
      h.Tick();
      const std::uint64_t truth = S(150) + TrueHeard(h);
      ASSERT_LE(h.HeadSample(), truth + 45) << ms << " ms in";
    }
    EXPECT_FALSE(h.Active());
    EXPECT_EQ(TrueHeard(h), S(150)) << "play ended before its last sample was heard";
    h.Play(300, 375);  // the next track at once, as the player plays it
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 4000));
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(375)));
  }
  {
    Harness h({}, optimist);
    h.Play(150, 450);
    h.RunMs(1333);
    h.Pause();
    h.RunMs(700);
    ASSERT_TRUE(h.Resume());
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 10000));
    EXPECT_TRUE(HeardExactly(*h.recording, S(150), S(450)));
  }
}

TEST(EngineCore, AVolumeChangeIsHeardAtOnceWithNoSampleLostOrRepeated) {
  Harness h;
  h.Play(150, 600);
  h.RunMs(1000);
  Channels half;
  half.volume[0] = half.volume[1] = 128;
  {
    std::lock_guard lock(h.mutex);
    h.core.SetChannels(half, h.clock.now);
  }
  const std::size_t at = TrueHeard(h);
  h.RunMs(1000);
  // Full level up to the sample heard when the change came, half after it,
  // and the positions run on without a gap (half of a position sample is
  // its value * 128 / 255, truncated).
  const std::vector<std::int16_t>& pcm = h.recording->pcm;
  ASSERT_GT(pcm.size() / 2, at + 44100 / 2);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    const std::uint64_t sample = S(150) + i;
    const std::int16_t left = PositionLeft(sample), right = PositionRight(sample);
    const bool scaled = i >= at;
    ASSERT_EQ(pcm[2 * i], scaled ? left * 128 / 255 : left) << i;
    ASSERT_EQ(pcm[2 * i + 1], scaled ? right * 128 / 255 : right) << i;
  }
}

}  // namespace
}  // namespace audio_test

namespace audio_test {
namespace {

// The next track played after the one before was heard to its end is a
// natural join: its first samples are as the disc has them, with no rise
// from silence, and nothing of the track before comes between (a sink whose
// delay never says it holds nothing, as a server's, has no fall written
// from where it says play was); a play from anywhere else, or after a
// stop, rises.
TEST(EngineCore, ANaturalJoinIsBitExactAndAJumpRises) {
  struct Case {
    const char* name;
    std::uint32_t next;
    bool stopFirst;
    bool rises;
    long extraDelay = 0;
  };
  for (const Case& c : {Case{"the next track", 225, false, false},
                        Case{"the next track, a delay never nothing", 225, false, false, 1764},
                        Case{"elsewhere", 400, false, true}, Case{"after a stop", 225, true, true}}) {
    FakeSink::Knobs knobs;
    knobs.extraDelay = c.extraDelay;
    Harness h({}, knobs, {}, true, /*ramps=*/true);
    h.Play(150, 225);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 3000)) << c.name;
    const std::size_t before = h.recording->samples();
    ASSERT_EQ(before, S(75)) << c.name;
    if (c.stopFirst) {
      std::lock_guard lock(h.mutex);
      h.core.Stop(h.clock.now);
    }
    h.Play(c.next, c.next + 75);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Active(); }, 3000)) << c.name;
    const std::vector<std::int16_t>& rec = h.recording->pcm;
    ASSERT_EQ(rec.size() / 2, before + S(75)) << c.name;
    std::size_t exact = 0;
    while (exact < S(75) && rec[2 * (before + exact)] == PositionLeft(S(c.next) + exact) &&
           rec[2 * (before + exact) + 1] == PositionRight(S(c.next) + exact))
      ++exact;
    if (c.rises) {
      EXPECT_EQ(exact, 0u) << c.name << ": the first sample rises from silence";
    } else {
      EXPECT_EQ(exact, S(75)) << c.name << ": every sample as it is";
    }
  }
}

// A jump falls to silence from the sample being heard and rises from the
// new one, each over 3 ms; pause and resume likewise, and resume goes on
// with the first sample after the fall: nothing dropped, nothing repeated.
TEST(EngineCore, JumpsFallAndRiseOverThreeMillisecondsAndLoseNoSample) {
  Harness h({}, {}, {}, true, /*ramps=*/true);
  const std::size_t ramp = h.core.RampSamples();
  ASSERT_GE(ramp, 2u * 441 / 10);  // 2 ms
  ASSERT_LE(ramp, 5u * 441 / 10);  // 5 ms
  h.Play(150, 600);
  h.RunMs(500);
  h.Play(1000, 1400);
  h.RunMs(500);
  h.Pause();
  h.RunMs(300);
  ASSERT_TRUE(h.Resume());
  h.RunMs(500);
  const std::vector<std::int16_t>& rec = h.recording->pcm;
  std::size_t i = 0;
  // Rec from i on is `n` samples from `first`, scaled by `fade` (or not).
  enum class Fade { None, In, Out };
  auto expect = [&](std::uint64_t first, std::size_t n, Fade fade) {
    std::vector<std::int16_t> want(2 * n);
    for (std::size_t j = 0; j < n; ++j) {
      want[2 * j] = PositionLeft(first + j);
      want[2 * j + 1] = PositionRight(first + j);
    }
    if (fade == Fade::In) FadeIn(want.data(), n, 0, ramp);
    if (fade == Fade::Out) FadeOut(want.data(), n, ramp);
    ASSERT_LE(i + n, rec.size());
    for (std::size_t j = 0; j < 2 * n; ++j) ASSERT_EQ(rec[2 * i + j], want[j]) << "sample " << i + j / 2;
    i += n;
  };
  // Exact from `first` up to the first sample that is not; returns how many.
  auto exactRun = [&](std::uint64_t first) {
    std::size_t n = 0;
    while (i + n < rec.size() / 2 && rec[2 * (i + n)] == PositionLeft(first + n) &&
           rec[2 * (i + n) + 1] == PositionRight(first + n))
      ++n;
    i += n;
    return n;
  };
  expect(S(150), ramp, Fade::In);
  const std::size_t heard1 = ramp + exactRun(S(150) + ramp);
  ASSERT_GT(heard1, 44100u / 4);
  expect(S(150) + heard1, ramp, Fade::Out);
  expect(S(1000), ramp, Fade::In);
  const std::size_t heard2 = ramp + exactRun(S(1000) + ramp);
  ASSERT_GT(heard2, 44100u / 4);
  expect(S(1000) + heard2, ramp, Fade::Out);
  // The resume: from the first sample after the fall.
  const std::uint64_t resumed = S(1000) + heard2 + ramp;
  expect(resumed, ramp, Fade::In);
  EXPECT_GT(exactRun(resumed + ramp), 44100u / 4);
  EXPECT_EQ(i, rec.size() / 2) << "nothing else was heard";
}

}  // namespace
}  // namespace audio_test
