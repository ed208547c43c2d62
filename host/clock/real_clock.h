#pragma once

#include <cstdint>

#include "host/clock/sleep_runs.h"
#include "os2/backends.h"

namespace host {

class Terminal;

// Real time. Sleeps last whole ticks of 32 ms, as DosSleep's did on OS/2:
// the play loop's fifteen short sleeps between two refreshes come to 480 ms,
// so the status block is redrawn about twice a second. With a terminal
// attached a sleep ends early when a keystroke comes in, so keys are still
// answered at once. Sleeps with nothing between them that reaches outside
// the program are slept in one go (see SleepRuns): while it plays, the
// program wakes about twice a second instead of 31 times.
class RealClock : public os2::ClockBackend {
 public:
  void AttachTerminal(Terminal* terminal) { terminal_ = terminal; }
  std::uint64_t NowMs() override;
  void Sleep(ULONG ms) override;

 private:
  // Waits ms (less for a keystroke, or when the terminal is asked to end
  // the nap, with a terminal attached); how it ended and what it slept.
  SleepRuns::End Nap(ULONG ms, ULONG& sleptMs);

  Terminal* terminal_ = nullptr;
  SleepRuns runs_;
};

}  // namespace host
