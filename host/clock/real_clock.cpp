#include "host/clock/real_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "host/console/terminal.h"

namespace host {

std::uint64_t RealClock::NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool RealClock::Wait(ULONG ms) {
  if (terminal_ != nullptr) return !terminal_->Nap(ms);
  struct timespec left {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return true;
}

void RealClock::Sleep(ULONG asked) {
  const ULONG ms = (asked + kTickMs - 1) / kTickMs * kTickMs;
  if (ms == 0) {
    Wait(0);
    return;
  }
  const std::uint64_t calls = os2::OutsideCalls();
  if (runLength_ == 0 || calls != runCalls_ || asked != runAsked_) {
    if (runLength_ > 0 && !runCut_) learned_[runAsked_] = runLength_;
    runCalls_ = calls;
    runAsked_ = asked;
    runLength_ = 0;
    runCut_ = false;
    ahead_ = 0;
  }
  ++runLength_;
  if (ahead_ >= ms) {
    ahead_ -= ms;
    return;
  }
  // This sleep and those the run is expected to hold still, slept as one.
  const auto found = learned_.find(asked);
  const int expected = runCut_ || found == learned_.end() ? 1 : std::max(found->second - runLength_ + 1, 1);
  const ULONG nap = std::max(std::min<ULONG>(static_cast<ULONG>(expected) * ms, kMostAheadMs), ms);
  if (Wait(nap)) {
    ahead_ = nap - ms;
  } else {
    runCut_ = true;
    ahead_ = 0;
  }
}

}  // namespace host
