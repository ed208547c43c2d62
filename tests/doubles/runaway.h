// Guards of the test world against a program that runs away: a loop that
// calls a double again and again while the virtual clock stands still never
// ends by itself, and would hold a test (and its memory) for ever.
#pragma once

#include <cstdint>
#include <string>

// Counts the calls a double gets at one clock time.
class StallWatch {
 public:
  // This many calls at one time is a loop that never sleeps; a program that
  // waits as it should sleeps long before.
  static constexpr std::uint64_t kCallsAtOneTime = 100'000;

  explicit StallWatch(std::uint64_t limit = kCallsAtOneTime) : limit_(limit) {}
  std::uint64_t limit() const { return limit_; }

  enum class Verdict {
    Fine,
    Stalled,       // the limit's worth of calls at this time: fail the test, end the program
    StillStalled,  // as many again after that: the program did not end
  };
  Verdict Note(std::uint64_t nowMs);

 private:
  std::uint64_t limit_;
  bool started_ = false;
  std::uint64_t atMs_ = 0;
  std::uint64_t calls_ = 0;
};

// Ends the test program with the reason on standard error, when a runaway
// cannot be stopped any other way.
[[noreturn]] void AbortRunaway(const std::string& why);
