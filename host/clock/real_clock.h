#pragma once

#include <cstdint>
#include <map>

#include "os2/backends.h"

namespace host {

class Terminal;

// Real time. Sleeps last whole ticks of 32 ms, as DosSleep's did on OS/2:
// the play loop's fifteen short sleeps between two refreshes come to 480 ms,
// so the status block is redrawn about twice a second. With a terminal
// attached a sleep ends early when a keystroke comes in, so keys are still
// answered at once.
//
// Sleeps that follow one another with nothing reaching outside the program
// between them (it only looked for a key and found none) are one wait to
// anyone outside, so they are slept in one go: a run of sleeps of one
// length is expected to be as long as the last such run that no key cut
// short, and the first of them naps for all (at most kMostAheadMs); those
// after it return at once, on time. A keystroke ends the nap, and the run
// goes on tick by tick. The program then wakes about twice a second while it
// plays instead of 31 times. Only a run that ends sooner than the one before
// it, with no key, would see its next call late (by the rest of the nap);
// the program's runs end early only for a key.
class RealClock : public os2::ClockBackend {
 public:
  static constexpr ULONG kTickMs = 32;
  static constexpr ULONG kMostAheadMs = 15 * kTickMs;

  void AttachTerminal(Terminal* terminal) { terminal_ = terminal; }
  std::uint64_t NowMs() override;
  void Sleep(ULONG ms) override;

 private:
  // Waits ms (ending early for a keystroke when a terminal is attached):
  // false when it ended early.
  bool Wait(ULONG ms);

  Terminal* terminal_ = nullptr;
  // The run of sleeps going on: the outside calls it began after, the
  // length each sleep asked for, how many there have been, whether a key cut
  // it short, and how much of the nap ahead is still to be used.
  std::uint64_t runCalls_ = 0;
  ULONG runAsked_ = 0;
  int runLength_ = 0;
  bool runCut_ = false;
  ULONG ahead_ = 0;
  // Each asked length's last run that ran its course.
  std::map<ULONG, int> learned_;
};

}  // namespace host
