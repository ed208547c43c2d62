// Where the player's thread leaves what the bus shows and the bus thread
// takes it: the view (a change wakes the bus thread through a descriptor
// it polls), the latest head sample, and the bus thread's ask for a fresh
// one, answered from the player's thread at its next sleep. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "host/bus/player_view.h"

namespace host {

class BusBoard {
 public:
  // Makes the descriptor; without one (Ok false) nothing wakes the bus.
  BusBoard();
  ~BusBoard();
  BusBoard(const BusBoard&) = delete;
  BusBoard& operator=(const BusBoard&) = delete;
  bool Ok() const { return changeFd_ >= 0; }

  // The player's thread. A view that differs from the last one wakes the bus.
  void Publish(const PlayerView& view);
  // A sample of the head; it answers an ask that is waiting.
  void Sample(const HeadSample& head);
  // The bus thread waits for a sample.
  bool HeadAsked() const { return asked_.load(std::memory_order_relaxed); }
  // Called (on the bus thread) when a sample is asked for: it wakes the
  // player from a long sleep, so that the sample comes at once. Set before
  // the bus thread starts.
  void SetAskWaker(std::function<void()> waker) { waker_ = std::move(waker); }

  // The bus thread.
  PlayerView View() const;
  HeadSample Head() const;
  // Asks for a fresh sample and waits for it at most wait; the latest
  // sample when none came by then.
  HeadSample AskHead(std::chrono::milliseconds wait);
  // Readable when the view changed since TakeChange.
  int ChangeFd() const { return changeFd_; }
  void TakeChange();

 private:
  int changeFd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable sampled_;
  PlayerView view_;            // under mutex_
  HeadSample head_;            // under mutex_
  std::uint64_t samples_ = 0;  // under mutex_: samples taken so far
  std::atomic<bool> asked_{false};
  std::function<void()> waker_;
};

}  // namespace host
