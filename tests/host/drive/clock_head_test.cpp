// The clock's head on the platform's virtual clock: the shared rule, and
// its arithmetic to the frame.
#include "host/drive/clock_head.h"

#include <gtest/gtest.h>

#include "tests/doubles/virtual_clock.h"
#include "tests/host/drive/play_head_rule.h"

namespace {

struct ClockRig {
  static constexpr std::uint32_t kSlack = 0;
  ClockRig() { os2::InstallClock(&clock); }
  ~ClockRig() { os2::InstallClock(nullptr); }
  ClockRig(const ClockRig&) = delete;
  ClockRig& operator=(const ClockRig&) = delete;
  std::unique_ptr<host::PlayHead> Make() { return std::make_unique<host::ClockHead>(); }
  void Wait(int ms) { clock.AdvanceTo(clock.NowMs() + static_cast<std::uint64_t>(ms)); }
  VirtualClock clock;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Clock, PlayHeadRule, ClockRig);

// 75 frames a second from where play (or the resume) began, the pause not
// counted, capped at the range's end.
TEST(ClockHead, TheHeadIsTheStartPlusTheFramesOfTheTimePlayed) {
  ClockRig rig;
  host::ClockHead head;
  std::uint32_t frame = 0;
  ASSERT_EQ(head.Play(1000, 1000 + 75 * 10), 0u);
  rig.Wait(2000);
  head.Position(frame);
  EXPECT_EQ(frame, 1150u);
  rig.Wait(13);  // less than a frame
  head.Position(frame);
  EXPECT_EQ(frame, 1150u);
  head.Stop();
  rig.Wait(60000);
  head.Resume();
  rig.Wait(1000);
  head.Position(frame);
  EXPECT_EQ(frame, 1225u);  // 3 s and 13 ms of play
  rig.Wait(60000);
  head.Position(frame);
  EXPECT_EQ(frame, 1750u);
  EXPECT_FALSE(head.Playing());
}

}  // namespace
