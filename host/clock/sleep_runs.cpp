/*
 * Plans naps that cover several sleeps. Begin spends the credit in aheadMs_ and asks for a new nap
 * when it runs short; NapEnded must follow each nap, as it sets that credit.
 */
#include "host/clock/sleep_runs.h"

#include <algorithm>

namespace host {

std::optional<ULONG> SleepRuns::Begin(ULONG asked, std::uint64_t outsideCalls) {
  // Rounds up to whole ticks: 1 gives 32, 33 gives 64, 0 stays 0.
  const ULONG ms = (asked + kTickMs - 1) / kTickMs * kTickMs;
  if (runLength_ == 0 || outsideCalls != runCalls_ || asked != runAsked_) {
    if (runLength_ > 0 && !runCut_) learned_[runAsked_] = runLength_;
    runCalls_ = outsideCalls;
    runAsked_ = asked;
    runLength_ = 0;
    runCut_ = false;
    aheadMs_ = 0;
  }
  ++runLength_;
  tickMs_ = ms;
  if (ms == 0) {
    napMs_ = 0;
    return 0;
  }
  if (aheadMs_ >= ms) {
    aheadMs_ -= ms;
    return std::nullopt;
  }
  // This sleep and those the run is expected to hold still, as one nap.
  const auto found = learned_.find(asked);
  const int expected = runCut_ || found == learned_.end() ? 1 : std::max(found->second - runLength_ + 1, 1);
  // A learned run of 15 one-tick sleeps naps 480 ms; a single sleep longer than the cap is still
  // napped whole.
  napMs_ = std::max(std::min(static_cast<ULONG>(expected) * ms, kMostAheadMs), ms);
  return napMs_;
}

void SleepRuns::NapEnded(End how, ULONG sleptMs) {
  switch (how) {
    case End::Over:
      aheadMs_ = napMs_ - tickMs_;
      break;
    case End::Key:
      runCut_ = true;
      aheadMs_ = 0;
      break;
    case End::Woken:
      // Woken after 100 of 480 ms with a 32 ms tick, 68 remain: two more sleeps are covered, and
      // the fourth naps anew.
      aheadMs_ = sleptMs > tickMs_ ? std::min(sleptMs, napMs_) - tickMs_ : 0;
      break;
    case End::Hurry:
      aheadMs_ = napMs_ - tickMs_;
      break;
  }
}

}  // namespace host
