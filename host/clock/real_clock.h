#pragma once

#include "os2/backends.h"

namespace host {

class Terminal;

// Real time. Sleeps last whole ticks of 32 ms, as DosSleep's did on OS/2:
// the play loop's fifteen short sleeps between two refreshes come to 480 ms,
// so the status block is redrawn about twice a second and the program wakes
// 31 times a second instead of 62. With a terminal attached a sleep ends
// early when a keystroke comes in, so keys are still answered at once.
class RealClock : public os2::ClockBackend {
 public:
  static constexpr ULONG kTickMs = 32;

  void AttachTerminal(Terminal* terminal) { terminal_ = terminal; }
  std::uint64_t NowMs() override;
  void Sleep(ULONG ms) override;

 private:
  Terminal* terminal_ = nullptr;
};

}  // namespace host
