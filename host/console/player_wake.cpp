/*
 * Passes key groups and nap ends between threads under one mutex: a caller stores its request,
 * releases the lock and wakes the player, whose thread then takes it.
 */
#include "host/console/player_wake.h"

namespace host {

bool PlayerWake::QueueKeys(std::vector<KBDKEYINFO> keys, std::function<bool()> when) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.size() >= kMaxQueuedGroups) return false;
    queued_.push_back(KeyGroup{std::move(keys), std::move(when)});
  }
  // Outside the lock, so that wake_ may run code that takes mutex_ without deadlock.
  Wake();
  return true;
}

void PlayerWake::EndNap() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    napEnd_ = true;
  }
  Wake();
}

void PlayerWake::HurryNap() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    napHurry_ = true;
  }
  Wake();
}

bool PlayerWake::TakeKeys(std::deque<KBDKEYINFO>& keys, std::size_t room, bool ending) {
  for (;;) {
    KeyGroup group;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // A group too big for the room stays in front and holds back those behind it: with room 64,
      // 60 keys and 5 more must wait.
      if (queued_.empty() || (!ending && keys.size() + queued_.front().keys.size() > room)) return false;
      group = std::move(queued_.front());
      queued_.pop_front();
    }
    // Asked outside the lock: the condition may look at what other threads
    // hold.
    if (ending || (group.when && !group.when())) continue;
    keys.insert(keys.end(), group.keys.begin(), group.keys.end());
    // An empty group does not count as one: the loop tries the next.
    if (!group.keys.empty()) return true;
  }
}

PlayerWake::NapEnd PlayerWake::TakeNapEnd() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (napHurry_) {
    napHurry_ = napEnd_ = false;
    return NapEnd::Hurried;
  }
  if (napEnd_) {
    napEnd_ = false;
    return NapEnd::Ended;
  }
  return NapEnd::None;
}

}  // namespace host
