#pragma once

#include "os2/backends.h"

namespace host {

class Terminal;

// Real time. Sleeps last whole ticks of the platform timer, as DosSleep's
// did on OS/2 (whose tick was 32 ms); with a terminal attached a sleep ends
// early when a keystroke comes in, so keys are answered at once while the
// program wakes a few times a second less often.
class RealClock : public os2::ClockBackend {
 public:
  static constexpr ULONG kTickMs = 16;

  void AttachTerminal(Terminal* terminal) { terminal_ = terminal; }
  std::uint64_t NowMs() override;
  void Sleep(ULONG ms) override;

 private:
  Terminal* terminal_ = nullptr;
};

}  // namespace host
