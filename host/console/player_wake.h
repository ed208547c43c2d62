// What other threads hand the player's thread: key groups to be typed (the
// desktop's bus turns its commands into the player's own keys) and the ends
// of its naps (a head position asked for; a play that has ended by itself).
// The player's wait (the terminal's, or a test world's) takes them; every
// other thread only leaves them here and wakes it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "os2/os2.h"

namespace host {

class PlayerWake {
 public:
  static constexpr std::size_t kMaxQueuedGroups = 64;
  // wake, called (from any thread) after each of the calls below, makes the
  // player's wait look now; it must not block.
  explicit PlayerWake(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  // From any thread: keys to be typed as one group, handed over the next
  // time the player sleeps or waits for a key (never to a loop that drops
  // type-ahead), one group per wait; when, if given, is asked on the
  // player's thread just before, and false drops the group. False, and
  // nothing queued, when kMaxQueuedGroups are waiting.
  bool QueueKeys(std::vector<KBDKEYINFO> keys, std::function<bool()> when = {});
  // From any thread: the nap going on (or the next) ends at once, so that
  // the player's next sleep comes soon and the host's idle work with it.
  void EndNap();
  // From any thread: the nap going on (or the next) ends at once and the
  // sleeps it was to cover with it, so that the player looks again now (a
  // play has ended by itself: the next track is to be played).
  void HurryNap();

  // The player's thread. The next group still wanted, appended to keys when
  // it fits in room keys (else it waits for room); true when one came.
  // While ending, every group is dropped.
  bool TakeKeys(std::deque<KBDKEYINFO>& keys, std::size_t room, bool ending);
  // How the nap is to end, once each: a hurry before an end (and taking it
  // takes the end too); None when neither was asked for.
  enum class NapEnd { None, Ended, Hurried };
  NapEnd TakeNapEnd();

 private:
  struct KeyGroup {
    std::vector<KBDKEYINFO> keys;
    std::function<bool()> when;
  };
  void Wake() {
    if (wake_) wake_();
  }

  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<KeyGroup> queued_;  // under mutex_
  bool napEnd_ = false;          // under mutex_
  bool napHurry_ = false;        // under mutex_
};

}  // namespace host
