#include "host/clock/sleep_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::SleepRuns;

// A run of sleeps as the clock plays it: "n<ms>" for a nap of that long that
// runs out, "k<ms>" for one a keystroke ends early, "-" for a sleep covered
// by an earlier nap.
std::string Slept(SleepRuns& runs, ULONG asked, int sleeps, std::uint64_t calls, int keyAt = -1) {
  std::string out;
  for (int i = 0; i < sleeps; ++i) {
    const std::optional<ULONG> nap = runs.Begin(asked, calls);
    if (!out.empty()) out += ' ';
    if (!nap) {
      out += '-';
      continue;
    }
    const bool early = i == keyAt;
    out += (early ? "k" : "n") + std::to_string(*nap);
    runs.NapEnded(early ? SleepRuns::End::Key : SleepRuns::End::Over);
  }
  return out;
}

TEST(SleepRuns, ARunIsSleptAsOneNapOnceItsLengthIsKnown) {
  SleepRuns runs;
  // The first run of its kind: tick by tick (nothing is known of it yet).
  EXPECT_EQ(Slept(runs, 2, 4, 1), "n32 n32 n32 n32");
  // The next, after a call outside: one nap for all four, each on time.
  EXPECT_EQ(Slept(runs, 2, 4, 2), "n128 - - -");
  EXPECT_EQ(Slept(runs, 2, 4, 3), "n128 - - -");
}

TEST(SleepRuns, TheNapAheadIsBoundedAndGoesOnWhenUsedUp) {
  SleepRuns runs;
  Slept(runs, 20, 50, 1);
  // 50 ticks of 32 ms: naps of at most 480 ms, one after another.
  std::string expected = "n480";
  for (int i = 1; i < 50; ++i) expected += (i % 15 == 0) ? " n" + std::to_string(i < 45 ? 480 : 160) : " -";
  EXPECT_EQ(Slept(runs, 20, 50, 2), expected);
}

TEST(SleepRuns, AKeyEndsTheNapAndTheRunGoesOnTickByTick) {
  SleepRuns runs;
  Slept(runs, 2, 5, 1);
  EXPECT_EQ(Slept(runs, 2, 3, 2, 0), "k160 n32 n32");
  // The run the key cut short teaches nothing: the next is still five long.
  EXPECT_EQ(Slept(runs, 2, 5, 3), "n160 - - - -");
}

// The host ends a nap early to have its idle work done (the bus asks for the
// head): the sleeps it slept through are covered, and the rest of the run
// is one nap again.
TEST(SleepRuns, ANapTheHostEndsCountsForWhatItSlept) {
  SleepRuns runs;
  Slept(runs, 2, 15, 1);
  ASSERT_EQ(runs.Begin(2, 2), 480u);
  runs.NapEnded(SleepRuns::End::Woken, 200);
  // 200 ms: this sleep and five more (168 ms) covered, then 9 ticks left.
  std::string after;
  for (int i = 0; i < 14; ++i) {
    const std::optional<ULONG> nap = runs.Begin(2, 2);
    after += nap ? " n" + std::to_string(*nap) : " -";
    if (nap) runs.NapEnded(SleepRuns::End::Over);
  }
  EXPECT_EQ(after, " - - - - - n288 - - - - - - - -");
  // The run ran its course: the next is one nap of 15 ticks.
  EXPECT_EQ(Slept(runs, 2, 15, 3).substr(0, 4), "n480");
}

// The host hurries a nap (a play ended by itself): the rest of its run is
// covered, so the program's next call comes at once; the run after it is
// napped as before.
TEST(SleepRuns, AHurriedNapEndsItsRunAtOnce) {
  SleepRuns runs;
  Slept(runs, 2, 15, 1);
  ASSERT_EQ(runs.Begin(2, 2), 480u);
  runs.NapEnded(SleepRuns::End::Hurry);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(runs.Begin(2, 2), std::nullopt) << i;
  EXPECT_EQ(Slept(runs, 2, 15, 3).substr(0, 4), "n480");
}

TEST(SleepRuns, RunsAreKeptApartByLengthAndByCallsBetween) {
  SleepRuns runs;
  Slept(runs, 2, 15, 1);
  // Another asked length is a run of its own, learned on its own.
  EXPECT_EQ(Slept(runs, 32, 1, 1), "n32");
  EXPECT_EQ(Slept(runs, 32, 1, 2), "n32");
  EXPECT_EQ(Slept(runs, 2, 15, 3).substr(0, 6), "n480 -");
  // A call outside in the middle of a nap's sleeps begins a new run: what
  // is left of the nap is not carried over.
  SleepRuns other;
  Slept(other, 2, 3, 1);
  EXPECT_EQ(Slept(other, 2, 1, 2), "n96");
  EXPECT_EQ(Slept(other, 2, 1, 3), "n32");
}

TEST(SleepRuns, SleepsOfNothingAndRoundingToTicks) {
  SleepRuns runs;
  EXPECT_EQ(Slept(runs, 0, 2, 1), "n0 n0");
  EXPECT_EQ(Slept(runs, 33, 1, 2), "n64");
  EXPECT_EQ(Slept(runs, 32, 1, 3), "n32");
}

}  // namespace
