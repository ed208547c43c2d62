/*
 * Checks how a timing text becomes a TimingPlan, and what a DriveTiming built on such a plan
 * charges for each action. Parsed links the two, giving the cost tests their plans from profile
 * names. Time points are made up and passed in, so nothing here waits. A cost can depend on the
 * calls before it, such as where the last read left the head, so the order of the steps matters.
 */
#include "fakecd/drive_timing.h"

#include <gtest/gtest.h>

namespace fakecd {
namespace {

using std::chrono::milliseconds;

// A text that does not parse fails the test with its reason and yields a default plan, so the
// caller never reads an empty optional.
TimingPlan Parsed(const char* text) {
  std::string reason;
  const auto plan = ParseTimingPlan(text, reason);
  EXPECT_TRUE(plan) << text << ": " << reason;
  return plan.value_or(TimingPlan{});
}

TEST(TimingPlanTest, ProfilesAndTheirMixes) {
  EXPECT_TRUE(Parsed("").Instant());
  EXPECT_TRUE(Parsed("instant").Instant());
  EXPECT_TRUE(Parsed("slow-usb,instant").Instant()) << "the last profile wins";

  const TimingPlan desktop = Parsed("desktop");
  EXPECT_EQ(desktop.spinUp, milliseconds(2000));
  EXPECT_EQ(desktop.idle, milliseconds(30000));
  EXPECT_EQ(desktop.commandMin, milliseconds(2));
  EXPECT_EQ(desktop.commandMax, milliseconds(10));
  EXPECT_EQ(desktop.toc, milliseconds(60));
  EXPECT_EQ(desktop.seek, milliseconds(120));
  EXPECT_EQ(desktop.speed, 8);

  const TimingPlan usb = Parsed("slow-usb");
  EXPECT_EQ(usb.spinUp, milliseconds(6000));
  EXPECT_EQ(usb.commandMin, milliseconds(60));
  EXPECT_EQ(usb.toc, milliseconds(300));
  EXPECT_EQ(usb.seek, milliseconds(400));
  EXPECT_EQ(usb.settle, milliseconds(200));
  EXPECT_EQ(usb.speed, 4);

  const TimingPlan mix = Parsed("slow-usb,spinup=500,command=5-7,speed=0");
  EXPECT_EQ(mix.spinUp, milliseconds(500));
  EXPECT_EQ(mix.commandMin, milliseconds(5));
  EXPECT_EQ(mix.commandMax, milliseconds(7));
  EXPECT_EQ(mix.speed, 0);
  EXPECT_EQ(mix.seek, milliseconds(400)) << "what the mix leaves keeps the profile's";

  const TimingPlan own = Parsed("spinup=1,toc=2,seek=3,settle=4,idle=5,command=6");
  EXPECT_EQ(own.spinUp, milliseconds(1));
  EXPECT_EQ(own.toc, milliseconds(2));
  EXPECT_EQ(own.seek, milliseconds(3));
  EXPECT_EQ(own.settle, milliseconds(4));
  EXPECT_EQ(own.idle, milliseconds(5));
  EXPECT_EQ(own.commandMax, milliseconds(6));
}

TEST(TimingPlanTest, MistakesAreNamed) {
  // Among these are a name without a value, a range that runs backwards (9-3), and numbers that
  // are too large (101 for speed, 700000 for idle). Each reason must quote the text it refuses.
  const char* mistakes[] = {"fast",      "spinup",  "spinup=-1", "seek=1.5", "command=9-3", "command=-",
                            "speed=101", "speed=x", "toc=",      "wobble=3", "idle=700000"};
  for (const char* text : mistakes) {
    std::string reason;
    EXPECT_FALSE(ParseTimingPlan(text, reason)) << text;
    EXPECT_NE(reason.find(text), std::string::npos) << text << ": " << reason;
  }
}

TEST(DriveTimingTest, SpinUpSeeksReadsAndIdle) {
  DriveTiming timing(Parsed("slow-usb"));
  const Clock::time_point in = Clock::time_point{} + std::chrono::hours(1);
  timing.DiscIn(in);
  EXPECT_TRUE(timing.SpinningUp(in + milliseconds(5999)));
  // The end of the spin-up is exclusive: at exactly 6000 ms the disc is ready.
  EXPECT_FALSE(timing.SpinningUp(in + milliseconds(6000)));

  Clock::time_point now = in + milliseconds(6000);
  // 16 sectors at 4 times the audio rate: 53 ms; from where the head is,
  // no seek.
  EXPECT_EQ(timing.Read(150, 16, 0, now), Micros(53333));
  // The read before covered 150 to 165, so the head stands at 166. Audio runs at 75 sectors a
  // second, 300 at 4 times, and 16 / 300 s is 53333 microseconds.
  EXPECT_EQ(timing.Read(166, 16, 0, now), Micros(53333)) << "on from the last read";
  // The head is at 182 by now, so 166 means a seek of 400 ms and a settle of 200 ms. The third
  // argument asks for 2 times in place of the plan's 4: 16 / 150 s is 106666 microseconds.
  EXPECT_EQ(timing.Read(166, 16, 2, now), Micros(400000 + 200000 + 106666)) << "back: a seek, then 2 times";
  EXPECT_EQ(timing.Play(4500, now), Micros(400000));
  timing.HeadAt(4600);
  EXPECT_EQ(timing.Read(4600, 16, 0, now), Micros(53333)) << "where play stopped";
  EXPECT_EQ(timing.Toc(now), Micros(300000));
  // Half a minute without the disc turning: it spins up again.
  now += milliseconds(30000);
  // Sector 4616 follows the read of 4600 to 4615, so no seek is due and only the 6000 ms spin-up
  // is added.
  EXPECT_EQ(timing.Read(4616, 16, 0, now), Micros(6000000 + 53333));
  EXPECT_EQ(timing.Command(), Micros(60000));
}

TEST(DriveTimingTest, CommandsVaryWithinTheirRange) {
  DriveTiming timing(Parsed("desktop"));
  Micros low = Micros::max();
  Micros high = Micros::zero();
  for (int i = 0; i < 200; ++i) {
    const Micros cost = timing.Command();
    low = std::min(low, cost);
    high = std::max(high, cost);
  }
  EXPECT_GE(low, Micros(2000));
  EXPECT_LE(high, Micros(10000));
  // Of 200 draws from 2 to 10 ms, some must come within 2 ms of either end, which a constant cost
  // would fail.
  EXPECT_LT(low, Micros(4000));
  EXPECT_GT(high, Micros(8000));
}

}  // namespace
}  // namespace fakecd
