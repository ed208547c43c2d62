/*
 * Asks runs_ how long to wait, naps in the terminal or, without one, in nanosleep, and hands the
 * outcome back so that later sleeps can be set against it.
 */
#include "host/clock/real_clock.h"

#include <time.h>

#include <cerrno>

#include "host/clock/steady_ms.h"
#include "host/console/terminal.h"

namespace host {

std::uint64_t RealClock::NowMs() { return SteadyMs(); }

SleepRuns::End RealClock::Nap(ULONG ms, ULONG& sleptMs) {
  sleptMs = ms;
  if (terminal_ != nullptr) {
    const std::uint64_t start = NowMs();
    switch (terminal_->Nap(ms)) {
      case Terminal::NapEnd::Over:
        return SleepRuns::End::Over;
      case Terminal::NapEnd::Key:
        return SleepRuns::End::Key;
      case Terminal::NapEnd::Ended:
        // Only this ending needs the time really slept, say 100 of 480 ms.
        sleptMs = static_cast<ULONG>(NowMs() - start);
        return SleepRuns::End::Woken;
      case Terminal::NapEnd::Hurried:
        return SleepRuns::End::Hurry;
    }
  }
  struct timespec left {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // nanosleep writes the time remaining into left, so after a signal only the rest is slept.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return SleepRuns::End::Over;
}

void RealClock::Sleep(ULONG ms) {
  const std::optional<ULONG> nap = runs_.Begin(ms, os2::OutsideCalls());
  if (!nap) return;
  ULONG slept = 0;
  const SleepRuns::End how = Nap(*nap, slept);
  runs_.NapEnded(how, slept);
}

}  // namespace host
