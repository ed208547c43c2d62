// The rule every play head keeps, whatever moves it, as a typed suite: a
// test file instantiates it with a rig that makes its head and lets time
// pass for it (the platform's virtual clock, or real time for the engine).
// A rig has Make(), Wait(ms) and kSlack, the frames its head may be off
// by after a wait (what is in the sound device and not heard yet).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "host/drive/play_head.h"

template <typename Rig>
class PlayHeadRule : public ::testing::Test {
 protected:
  using State = host::PlayHead::State;
  static constexpr std::uint32_t kFrom = 10000;
  static constexpr std::uint32_t kMinute = 75 * 60;

  State StateOf() {
    State state = State::Idle;
    EXPECT_EQ(head->Query(state), 0u);
    return state;
  }
  std::uint32_t At() {
    std::uint32_t frame = 0;
    EXPECT_EQ(head->Position(frame), 0u);
    return frame;
  }
  // Lets time pass until play stops by itself, at most `ms`.
  void WaitWhilePlaying(int ms) {
    for (int waited = 0; waited < ms && head->Playing(); waited += 20) rig.Wait(20);
  }

  Rig rig;
  std::unique_ptr<host::PlayHead> head = rig.Make();
};

TYPED_TEST_SUITE_P(PlayHeadRule);

TYPED_TEST_P(PlayHeadRule, TheFirstStopPausesAndTheSecondEndsPlay) {
  using State = host::PlayHead::State;
  auto& head = *this->head;
  ASSERT_EQ(head.Play(this->kFrom, this->kFrom + this->kMinute), 0u);
  EXPECT_EQ(this->StateOf(), State::Playing);
  this->rig.Wait(600);
  ASSERT_EQ(head.Stop(), 0u);
  EXPECT_EQ(this->StateOf(), State::Paused);
  this->rig.Wait(100);
  const std::uint32_t paused = this->At();
  EXPECT_GT(paused, this->kFrom);
  EXPECT_LE(paused, this->kFrom + 45 + TypeParam::kSlack);
  this->rig.Wait(400);
  EXPECT_EQ(this->At(), paused) << "a paused head stands";

  EXPECT_EQ(head.Resume(), 0u);
  EXPECT_EQ(this->StateOf(), State::Playing);
  EXPECT_EQ(head.Resume(), 0u) << "resuming what plays is no error";
  this->rig.Wait(600);
  const std::uint32_t resumed = this->At();
  EXPECT_GT(resumed, paused) << "play goes on from where it stood";
  EXPECT_LE(resumed, paused + 45 + TypeParam::kSlack);

  ASSERT_EQ(head.Stop(), 0u);
  ASSERT_EQ(head.Stop(), 0u);
  EXPECT_EQ(this->StateOf(), State::Idle);
  this->rig.Wait(100);
  const std::uint32_t ended = this->At();
  EXPECT_GE(ended, paused);
  EXPECT_EQ(head.Resume(), ERROR_DRV_GENERAL_FAILURE) << "nothing to resume";
  EXPECT_EQ(head.Stop(), 0u) << "a stop with nothing playing does nothing";
  EXPECT_EQ(this->StateOf(), State::Idle);
  this->rig.Wait(300);
  EXPECT_EQ(this->At(), ended) << "an ended play leaves the head where it stood";
}

TYPED_TEST_P(PlayHeadRule, PlayStopsByItselfAtTheRangeEnd) {
  using State = host::PlayHead::State;
  auto& head = *this->head;
  ASSERT_EQ(head.Play(this->kFrom, this->kFrom + 15), 0u);
  this->WaitWhilePlaying(5000);
  EXPECT_EQ(this->StateOf(), State::Idle);
  EXPECT_EQ(this->At(), this->kFrom + 15);
  EXPECT_EQ(head.Resume(), ERROR_DRV_GENERAL_FAILURE);
  EXPECT_EQ(head.Stop(), 0u);

  // A new range starts afresh; an empty one plays nothing.
  ASSERT_EQ(head.Play(this->kFrom + 300, this->kFrom + this->kMinute), 0u);
  EXPECT_EQ(this->StateOf(), State::Playing);
  EXPECT_EQ(this->At(), this->kFrom + 300) << "before its first frame is heard the head is at its start";
  ASSERT_EQ(head.Play(this->kFrom + 600, this->kFrom + 600), 0u);
  EXPECT_EQ(this->StateOf(), State::Idle);
  EXPECT_EQ(this->At(), this->kFrom + 600);
}

// Playing or paused, a disc gone ends play and puts the head at frame 0.
TYPED_TEST_P(PlayHeadRule, ADiscGoneEndsPlay) {
  using State = host::PlayHead::State;
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "paused" : "playing");
    auto& head = *this->head;
    ASSERT_EQ(head.Play(this->kFrom, this->kFrom + this->kMinute), 0u);
    this->rig.Wait(300);
    if (pause) {
      ASSERT_EQ(head.Stop(), 0u);
    }
    head.DiscGone();
    EXPECT_EQ(this->StateOf(), State::Idle);
    EXPECT_EQ(this->At(), 0u);
    EXPECT_EQ(head.Resume(), ERROR_DRV_GENERAL_FAILURE);
    this->rig.Wait(200);
    EXPECT_EQ(this->At(), 0u);
    this->head = this->rig.Make();
  }
}

TYPED_TEST_P(PlayHeadRule, KeepsTheChannelsSet) {
  host::ChannelControl channels{{1, 0, 3, 2}, {200, 100, 0, 0}};
  ASSERT_EQ(this->head->SetChannels(channels), 0u);
  host::ChannelControl back;
  ASSERT_EQ(this->head->QueryChannels(back), 0u);
  EXPECT_EQ(back, channels);
}

REGISTER_TYPED_TEST_SUITE_P(PlayHeadRule, TheFirstStopPausesAndTheSecondEndsPlay, PlayStopsByItselfAtTheRangeEnd,
                            ADiscGoneEndsPlay, KeepsTheChannelsSet);
