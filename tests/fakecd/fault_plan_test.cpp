/*
 * Feeds ParseFaultPlan comma-separated fault lists and checks the plan that comes back, or, for a
 * malformed item, that there is no plan and the reason quotes the item.
 */
#include "fakecd/fault_plan.h"

#include <gtest/gtest.h>

namespace fakecd {
namespace {

using std::chrono::milliseconds;

TEST(FaultPlanTest, ReadsEveryKindOfFault) {
  std::string reason;
  const auto plan =
      ParseFaultPlan("delay=20,hang=toc:1.5,hang=eject:0.05,bad=10-12,bad=99,remove=3,noaudio,c2=40-41,noc2", reason);
  // Stops the test here on failure, since the lines below dereference plan.
  ASSERT_TRUE(plan) << reason;
  EXPECT_EQ(plan->delay, milliseconds(20));
  // Hang and remove are given in seconds, with decimals allowed, so 1.5 becomes 1500 ms; delay=20
  // is already milliseconds.
  EXPECT_EQ(plan->HangFor(CallKind::kToc), milliseconds(1500));
  EXPECT_EQ(plan->HangFor(CallKind::kEject), milliseconds(50));
  EXPECT_EQ(plan->HangFor(CallKind::kRead), milliseconds(0));
  EXPECT_EQ(plan->HangFor(CallKind::kOther), milliseconds(0));
  EXPECT_EQ(plan->remove, milliseconds(3000));
  EXPECT_TRUE(plan->noAudio);
  for (int lba : {10, 11, 12, 99}) EXPECT_TRUE(plan->BadSector(lba)) << lba;
  for (int lba : {9, 13, 98, 100}) EXPECT_FALSE(plan->BadSector(lba)) << lba;
  EXPECT_TRUE(plan->noC2);
  for (int lba : {40, 41}) EXPECT_TRUE(plan->DamagedSector(lba) && !plan->BadSector(lba)) << lba;
  // Sector 10 is bad but not damaged: the bad and c2 ranges are kept apart, both ends included.
  for (int lba : {39, 42, 10}) EXPECT_FALSE(plan->DamagedSector(lba)) << lba;
}

TEST(FaultPlanTest, NothingIsNoFaults) {
  std::string reason;
  const auto plan = ParseFaultPlan("", reason);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->delay, milliseconds(0));
  // No removal is an unset value, distinct from a removal after 0 ms.
  EXPECT_FALSE(plan->remove);
  EXPECT_FALSE(plan->noAudio);
  EXPECT_FALSE(plan->noC2);
  EXPECT_TRUE(plan->bad.empty());
  EXPECT_TRUE(plan->c2.empty());
}

TEST(FaultPlanTest, MistakesAreNamed) {
  // Includes a reversed range (5-3), four decimals (1.2345) and values on flags that take none.
  const char* mistakes[] = {"delay",           "delay=-1", "delay=1x",    "hang=toc", "hang=toc:", "hang=disc:1",
                            "hang=toc:1.2345", "bad=5-3",  "bad=a-b",     "bad=",     "remove=",   "remove=1.",
                            "noaudio=1",       "slow=3",   "hang=toc:-1", "c2=9-8",   "c2=",       "noc2=1"};
  for (const char* text : mistakes) {
    std::string reason;
    EXPECT_FALSE(ParseFaultPlan(text, reason)) << text;
    EXPECT_NE(reason.find(text), std::string::npos) << text << ": " << reason;
  }
}

}  // namespace
}  // namespace fakecd
