// Milliseconds of the steady clock: real time, only ever going forward, for
// what is timed in real time whatever clock the program sleeps on (the end
// request's grace, the bus's head samples and the answers read from them).
// A header alone, so that the console, below the clock's library, reads
// the same time as the bus and the real clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

inline std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace host
