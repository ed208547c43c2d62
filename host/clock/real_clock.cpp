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

void RealClock::Sleep(ULONG ms) {
  ms = (ms + kTickMs - 1) / kTickMs * kTickMs;
  if (terminal_ != nullptr) {
    terminal_->Nap(ms);
    return;
  }
  struct timespec left {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace host
