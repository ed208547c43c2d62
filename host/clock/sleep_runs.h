// Which sleeps of the program can be slept together. Sleeps that follow one
// another with nothing reaching outside the program between them (it looked
// for a key and found none, at most) are one wait to anyone outside. A run of
// sleeps of one asked length is expected to be as long as the last run of
// that length that no key cut short; its first sleep naps for the whole run
// (at most kMostAheadMs) and those after it are covered by that nap, each on
// time. A nap that a keystroke ends early leaves the rest of its run to nap
// tick by tick; one the host ends early (to have its idle work done soon)
// counts for what it slept, and the rest of the run is napped anew; one the
// host hurries (the program has something new to see) covers the rest of
// its run, whose sleeps then return at once. Only a
// run that ends sooner than the one before it with no key between would see
// the program's next call late, by the rest of the nap.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "os2/os2.h"

namespace host {

class SleepRuns {
 public:
  static constexpr ULONG kTickMs = 32;
  static constexpr ULONG kMostAheadMs = 15 * kTickMs;

  // A sleep of `asked` ms, after `outsideCalls` calls had reached outside:
  // how long to nap now (whole ticks; 0 for a sleep of nothing), or nothing
  // when an earlier nap has covered it.
  std::optional<ULONG> Begin(ULONG asked, std::uint64_t outsideCalls);
  // How the nap Begin asked for ended: all of it; early for a keystroke
  // (the run goes on tick by tick); early after sleptMs for the host's
  // sake (what it slept covers the run's next sleeps, and the rest of the
  // run is napped in one go again); or early because something the program
  // looks at has changed (a play ended by itself): the rest of the run is
  // over at once, so that the program's next call comes now.
  enum class End { Over, Key, Woken, Hurry };
  void NapEnded(End how, ULONG sleptMs = 0);

 private:
  std::uint64_t runCalls_ = 0;
  ULONG runAsked_ = 0;
  int runLength_ = 0;             // sleeps in the run so far
  bool runCut_ = false;           // a key ended one of its naps early
  ULONG tickMs_ = 0;              // this run's sleeps, in whole ticks
  ULONG napMs_ = 0;               // the nap going on
  ULONG aheadMs_ = 0;             // what is left of the last nap for the sleeps to come
  std::map<ULONG, int> learned_;  // each asked length's last run that ran its course
};

}  // namespace host
