// How long the stand-in drive takes over its work (ZQFAKECD_TIMING): a
// spin-up after a disc goes in (and after a long idle), a cost for every
// command, for a read of the table of contents, for a seek, and reads at a
// given speed. The default answers at once, as the drive always did.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os2/red_book.h"

namespace fakecd {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

struct TimingPlan {
  std::chrono::milliseconds spinUp{0};      // after a disc goes in, and after idle
  std::chrono::milliseconds idle{0};        // without media access, the disc spins down; 0 never
  std::chrono::milliseconds commandMin{0};  // every command, at least this long ...
  std::chrono::milliseconds commandMax{0};  // ... and at most this (drawn between them)
  std::chrono::milliseconds toc{0};         // a read of the table of contents
  std::chrono::milliseconds seek{0};        // a read or play that is not where the head is
  std::chrono::milliseconds settle{0};      // more for the first read after a seek
  int speed = 0;                            // reads at this many times the audio rate; 0 at once
  bool Instant() const;
};

// Parses a comma-separated list: a profile (instant, desktop, slow-usb)
// and entries that change it: spinup=MS, idle=MS, command=MS or
// command=MIN-MAX, toc=MS, seek=MS, settle=MS, speed=N. An empty text is
// instant. On a mistake, reason names the entry and what is wrong with it.
std::optional<TimingPlan> ParseTimingPlan(std::string_view text, std::string& reason);

// The drive's time: when the disc is ready, where the head is, and how
// long each piece of a command takes. Not thread-safe, as DriveModel.
class DriveTiming {
 public:
  explicit DriveTiming(TimingPlan plan) : plan_(plan) {}
  const TimingPlan& plan() const { return plan_; }

  // A disc went in (or the tray closed on one): it spins up from now.
  void DiscIn(Clock::time_point now);
  // Still spinning up: the drive says "becoming ready".
  bool SpinningUp(Clock::time_point now) const { return now < readyAt_; }
  Clock::time_point ReadyAt() const { return readyAt_; }

  // The cost of one command, whatever it does.
  Micros Command();
  // A read of the table of contents.
  Micros Toc(Clock::time_point now);
  // Play from absolute frame `from`: the seek to it.
  Micros Play(std::uint32_t from, Clock::time_point now);
  // The head, after play stopped or paused there.
  void HeadAt(std::uint32_t frame) { head_ = frame; }
  // Reads count sectors from absolute frame `from` at `selected` times
  // (0: the drive's own): a seek when the head is elsewhere, then the
  // transfer.
  Micros Read(std::uint32_t from, std::uint32_t count, int selected, Clock::time_point now);
  // The disc turns (analogue play): it does not spin down.
  void Busy(Clock::time_point now) { lastAccess_ = now; }

 private:
  // Media access: a disc that spun down while idle spins up first.
  Micros Access(Clock::time_point now);
  Micros Seek(std::uint32_t to, Clock::time_point now);

  TimingPlan plan_;
  Clock::time_point readyAt_{};
  Clock::time_point lastAccess_{};
  std::uint32_t head_ = LEAD_IN_FRAMES;  // the disc's first frame
  bool afterSeek_ = false;
  std::uint32_t random_ = 0x2545F491u;
};

}  // namespace fakecd
