/*
 * Keeps the latest view and head sample under one mutex and wakes whichever side waits: an eventfd
 * for view changes, a condition variable for sample requests.
 */
#include "host/bus/bus_board.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

BusBoard::BusBoard() : changeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

BusBoard::~BusBoard() {
  if (changeFd_ >= 0) close(changeFd_);
}

void BusBoard::Publish(const PlayerView& view) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (view == view_) return;
    view_ = view;
  }
  if (changeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(changeFd_, &one, sizeof one);
  }
}

void BusBoard::Sample(const HeadSample& head) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    head_ = head;
    // Counted even when the sample equals the last one, since AskHead waits for the count to move,
    // not the values.
    ++samples_;
  }
  asked_.store(false, std::memory_order_relaxed);
  sampled_.notify_all();
}

PlayerView BusBoard::View() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

HeadSample BusBoard::Head() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return head_;
}

HeadSample BusBoard::AskHead(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t before = samples_;
  asked_.store(true, std::memory_order_relaxed);
  // Runs with mutex_ held, so the waker must not call back into the board's locking methods.
  if (waker_) waker_();
  sampled_.wait_for(lock, wait, [&] { return samples_ != before; });
  return head_;
}

void BusBoard::TakeChange() {
  if (changeFd_ < 0) return;
  std::uint64_t count = 0;
  // One read clears the eventfd's count, so several publishes become one wake.
  [[maybe_unused]] const ssize_t n = read(changeFd_, &count, sizeof count);
}

}  // namespace host
