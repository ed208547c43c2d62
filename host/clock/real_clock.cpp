#include "host/clock/real_clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>

#include "host/console/terminal.h"

namespace host {

std::uint64_t RealClock::NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool RealClock::Nap(ULONG ms) {
  if (terminal_ != nullptr) return terminal_->Nap(ms);
  struct timespec left {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return false;
}

void RealClock::Sleep(ULONG ms) {
  const std::optional<ULONG> nap = runs_.Begin(ms, os2::OutsideCalls());
  if (nap) runs_.NapEnded(Nap(*nap));
}

}  // namespace host
