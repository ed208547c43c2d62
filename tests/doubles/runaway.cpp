/*
 * Counts calls at one clock time to find a loop that never sleeps, and ends the process as the
 * last resort.
 */
#include "tests/doubles/runaway.h"

#include <cstdio>
#include <cstdlib>

StallWatch::Verdict StallWatch::Note(std::uint64_t nowMs) {
  if (!started_ || nowMs != atMs_) {
    started_ = true;
    atMs_ = nowMs;
    calls_ = 0;
  }
  ++calls_;
  // Tested for equality, so Stalled comes once per clock time: with a limit of 1000 at call 1000,
  // and StillStalled from call 2000 on.
  if (calls_ == limit_) return Verdict::Stalled;
  if (calls_ >= 2 * limit_) return Verdict::StillStalled;
  return Verdict::Fine;
}

void AbortRunaway(const std::string& why) {
  std::fprintf(stderr, "test world: %s; giving up\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}
