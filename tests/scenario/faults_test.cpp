#include <gtest/gtest.h>

#include <algorithm>

#include "host/drive/faulty_drive.h"
#include "tests/scenario/scenario.h"

namespace {

class Faults : public Scenario {
 protected:
  // The virtual drive behind a fault wrapper from now on.
  void Inject(host::DriveFaults faults) {
    faulty = std::make_unique<host::FaultyDrive>(*disc, faults);
    drive.SetInner(faulty.get());
  }
  std::unique_ptr<host::FaultyDrive> faulty;
};

TEST_F(Faults, DiscsComingAndGoingLeakNoHandles) {
  Hold(DiscOf(6, 30));
  std::uint64_t t = 2000;
  for (int i = 0; i < 300; ++i) {
    clock.At(t, [&] { disc->Remove(); });
    clock.At(t + 700, [this, i] { Hold(DiscOf(1 + i % 7 + 1, 30)); });
    t += 1500;
  }
  int mostOpen = 0;
  for (std::uint64_t s = 0; s < t; s += 333)
    clock.At(s, [&] { mostOpen = std::max(mostOpen, os2::OpenHandleCount()); });
  keyboard.Press(t + 1000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_EQ(mostOpen, 1);
  EXPECT_EQ(drive.opens, drive.closes);
  EXPECT_GT(drive.opens, 300);
}

TEST_F(Faults, EveryPlayFailingDoesNotSpinAndKeysStillWork) {
  const host::DiscToc toc = DiscOf(5, 60);
  Hold(toc);
  drive.Fail(request::Play);
  std::size_t requestsAt10 = 0, requestsAt70 = 0;
  std::uint64_t sleepsAt10 = 0, sleepsAt70 = 0;
  clock.At(10000, [&] {
    requestsAt10 = drive.requests.size();
    sleepsAt10 = clock.sleeps();
  });
  clock.At(70000, [&] {
    requestsAt70 = drive.requests.size();
    sleepsAt70 = clock.sleeps();
  });
  keyboard.Press(75000, keys::Right());
  std::string line;
  clock.At(75500, [&] { line = TrackLine(); });
  keyboard.Press(80000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_LE(clock.NowMs(), 80000u + 25u) << "Alt-X is read within one poll";
  // A minute of waiting: about one try a second, each a read of the disc's
  // table and a play.
  EXPECT_LE(requestsAt70 - requestsAt10, 60u * 20u);
  EXPECT_GE(requestsAt70 - requestsAt10, 50u * 3u) << "it keeps trying";
  EXPECT_LE(sleepsAt70 - sleepsAt10, 60u * 55u) << "the wait sleeps in long steps";
  // Every track failed once, the loop stayed on track 5: Right chooses track 1.
  EXPECT_EQ(line, "Track num : 01/05") << "the arrow keys still choose tracks";
}

// Every play fails, and the disc goes (E, or taken out) while the player
// waits after a round of failed plays: the next disc, failing too, has each
// of its tracks tried before the player waits again, as any new disc.
TEST_F(Faults, TheFailedPlaysOfADiscGoneCountNothingAgainstTheNext) {
  for (const bool eject : {true, false}) {
    const char* how = eject ? "after E" : "after a removal";
    drive.Clear();
    Hold(DiscOf(3, 60));
    drive.Fail(request::Play);
    const std::uint64_t t0 = clock.NowMs();
    // Three failed plays at the start, then a wait of about a second.
    if (eject) {
      keyboard.Press(t0 + 500, keys::Char('e'));
    } else {
      clock.At(t0 + 500, [&] { disc->Remove(); });
    }
    const std::uint64_t nextAt = t0 + 2000;
    clock.At(nextAt, [&] { Hold(DiscOf(5, 60)); });
    keyboard.Press(t0 + 6000, keys::AltX());
    ASSERT_EQ(RunPlayer(), 0);
    drive.Heal();
    std::vector<std::uint64_t> playsAt;
    for (const DriveRequest& r : drive.requests)
      if (r.Is(request::Play) && r.atMs >= nextAt) playsAt.push_back(r.atMs);
    ASSERT_FALSE(playsAt.empty()) << how;
    // The tries before the first wait follow each other at once.
    std::size_t round = 1;
    while (round < playsAt.size() && playsAt[round] - playsAt[round - 1] < 500) ++round;
    EXPECT_EQ(round, 5u) << how << ": one failed play for each track of the new disc";
    EXPECT_GT(playsAt.size(), round) << how << ": and tries again after the wait";
  }
}

TEST_F(Faults, TracksThatFailAmongGoodOnesAreSkipped) {
  host::DiscToc toc = DiscOf(4, 5);
  toc.tracks[1].control = 0x4;  // a data track: it cannot play
  Hold(toc);
  keyboard.Press(32 + 16000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  const std::vector<int> played = TracksPlayed(toc);
  EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + 5), (std::vector<int>{1, 2, 3, 4, 1}));
}

struct Injection {
  int failPercent;
  int stallMs;
};

TEST_F(Faults, InjectedFaultsNeverStopAltX) {
  const Injection cases[] = {{10, 0}, {50, 0}, {100, 0}, {0, 40}, {30, 15}};
  for (const Injection& c : cases) {
    drive.Clear();
    Hold(DiscOf(8, 20));
    Inject(host::DriveFaults{c.failPercent, c.stallMs, 42});
    const std::uint64_t t0 = clock.NowMs();
    const std::uint64_t quitAt = t0 + 120000;
    keyboard.Press(t0 + 30000, keys::Right());
    keyboard.Press(t0 + 60000, keys::Up());
    keyboard.Press(quitAt, keys::AltX());
    ASSERT_EQ(RunPlayer(), 0);
    // The program ends within 100 ms of the key, plus the requests on the way.
    const std::uint64_t allowance = 100 + 4 * static_cast<std::uint64_t>(c.stallMs);
    EXPECT_LE(clock.NowMs() - quitAt, allowance) << c.failPercent << "% " << c.stallMs << " ms";
    EXPECT_EQ(os2::OpenHandleCount(), 0);
    EXPECT_EQ(drive.opens, drive.closes);
    Inject(host::DriveFaults{});
  }
}

TEST_F(Faults, DiscWaitKeepsWaitingWhenEveryRequestFails) {
  Hold(DiscOf(8, 20));
  Inject(host::DriveFaults{100, 0, 1});
  std::string message;
  clock.At(30000, [&] { message = WaitMessage(); });
  keyboard.Press(60000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_EQ(message, "no audio CD in drive J");
  EXPECT_EQ(drive.opens, drive.closes);
}

TEST_F(Faults, LongRunOnAFlakyDriveHoldsNothing) {
  // Many thousand passes through every path: play, ends, removals, failures.
  Hold(DiscOf(10, 3));
  Inject(host::DriveFaults{5, 0, 9});
  std::uint64_t t = 0;
  for (int i = 0; i < 40; ++i) {
    t += 15000;
    clock.At(t, [&] { disc->Remove(); });
    clock.At(t + 400, [&] { Hold(DiscOf(10, 3)); });
  }
  keyboard.Press(t + 5000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_GT(drive.requests.size(), 20000u);
  // The player keeps following the drive all along: no stretch of ten
  // seconds without its refreshes.
  std::vector<int> perTenSeconds((t + 5000) / 10000 + 1, 0);
  for (const DriveRequest& r : drive.requests) ++perTenSeconds[r.atMs / 10000];
  perTenSeconds.pop_back();
  EXPECT_GT(*std::min_element(perTenSeconds.begin(), perTenSeconds.end()), 300);
  EXPECT_EQ(drive.opens, drive.closes);
  EXPECT_EQ(os2::OpenHandleCount(), 0);
}

}  // namespace
