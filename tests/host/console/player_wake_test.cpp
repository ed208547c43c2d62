#include "host/console/player_wake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

KBDKEYINFO Key(char c) {
  KBDKEYINFO key{};
  key.chChar = static_cast<BYTE>(c);
  return key;
}

std::vector<KBDKEYINFO> Keys(const std::string& text) {
  std::vector<KBDKEYINFO> keys;
  for (char c : text) keys.push_back(Key(c));
  return keys;
}

std::string Text(const std::deque<KBDKEYINFO>& keys) {
  std::string text;
  for (const KBDKEYINFO& key : keys) text += static_cast<char>(key.chChar);
  return text;
}

// A group is typed whole and alone, only when its condition holds at the
// moment it is taken; one that does not fit waits for room; while the
// program ends every group is dropped.
TEST(PlayerWake, AGroupIsTypedWholeOnlyWhenItsConditionHoldsThen) {
  const struct {
    const char* what;
    std::size_t room;
    bool ending;
    bool wanted;        // the second group's condition when the groups are taken
    std::string typed;  // by each take, '|' between takes
  } cases[] = {
      {"one group a take, the unwanted dropped", 64, false, false, "ab|de|"},
      {"the condition is asked when the group is taken", 64, false, true, "ab|c|de"},
      {"a group waits for room", 3, false, false, "ab||"},
      {"ending drops all", 64, true, true, "||"},
  };
  for (const auto& c : cases) {
    bool wanted = !c.wanted;  // the other way while queued: only the moment of the take counts
    host::PlayerWake wake;
    ASSERT_TRUE(wake.QueueKeys(Keys("ab")));
    ASSERT_TRUE(wake.QueueKeys(Keys("c"), [&] { return wanted; }));
    ASSERT_TRUE(wake.QueueKeys(Keys("de"), [] { return true; }));
    wanted = c.wanted;
    std::deque<KBDKEYINFO> keys;
    std::string typed;
    for (int take = 0; take < 3; ++take) {
      if (take > 0) typed += '|';
      // Keys already typed are not read in between: room counts them.
      const std::size_t before = keys.size();
      const bool came = wake.TakeKeys(keys, c.room, c.ending);
      EXPECT_EQ(came, keys.size() > before) << c.what;
      typed += Text(keys).substr(before);
    }
    EXPECT_EQ(typed, c.typed) << c.what;
  }
}

TEST(PlayerWake, NoMoreThanItsLimitWaits) {
  host::PlayerWake wake;
  for (std::size_t i = 0; i < host::PlayerWake::kMaxQueuedGroups; ++i) ASSERT_TRUE(wake.QueueKeys(Keys("x")));
  EXPECT_FALSE(wake.QueueKeys(Keys("y"))) << "refused, nothing queued";
  std::deque<KBDKEYINFO> keys;
  std::size_t groups = 0;
  while (wake.TakeKeys(keys, 1000, false)) ++groups;
  EXPECT_EQ(groups, host::PlayerWake::kMaxQueuedGroups);
  EXPECT_EQ(Text(keys).find('y'), std::string::npos);
}

// A hurry takes the end with it; each is taken once; every call wakes the
// wait, from any thread.
TEST(PlayerWake, NapEndsAreTakenOnceAHurryFirst) {
  std::atomic<int> wakes{0};
  host::PlayerWake wake([&] { ++wakes; });
  EXPECT_EQ(wake.TakeNapEnd(), host::PlayerWake::NapEnd::None);
  std::thread other([&] {
    wake.EndNap();
    wake.HurryNap();
  });
  other.join();
  EXPECT_EQ(wake.TakeNapEnd(), host::PlayerWake::NapEnd::Hurried);
  EXPECT_EQ(wake.TakeNapEnd(), host::PlayerWake::NapEnd::None) << "the end went with the hurry";
  wake.EndNap();
  EXPECT_EQ(wake.TakeNapEnd(), host::PlayerWake::NapEnd::Ended);
  EXPECT_EQ(wake.TakeNapEnd(), host::PlayerWake::NapEnd::None);
  wake.QueueKeys(Keys("k"));
  EXPECT_EQ(wakes.load(), 4);
}

}  // namespace
