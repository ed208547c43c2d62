/*
 * Turns a text of timing entries into a TimingPlan, and a plan into the microseconds a drive would
 * need for its work. Nothing here waits: the costs are returned for the caller to spend. Toc, Play
 * and Read go through Access, which charges a new spin-up after a long idle. Play and Read also
 * share Seek, which compares the target with head_ and leaves afterSeek_ set for the settling
 * time, so costs depend on the order of the calls.
 */
#include "fakecd/drive_timing.h"

#include <algorithm>
#include <charconv>

#include "fakecd/setting_entries.h"

namespace fakecd {
namespace {

using std::chrono::milliseconds;

// A drive on a desktop's own bus: quick commands, a short spin-up.
TimingPlan Desktop() {
  TimingPlan plan;
  plan.spinUp = milliseconds(2000);
  plan.idle = milliseconds(30000);
  plan.commandMin = milliseconds(2);
  plan.commandMax = milliseconds(10);
  plan.toc = milliseconds(60);
  plan.seek = milliseconds(120);
  plan.speed = 8;
  return plan;
}

// An old drive behind USB: every command slow, long seeks, a slow start.
TimingPlan SlowUsb() {
  TimingPlan plan;
  plan.spinUp = milliseconds(6000);
  plan.idle = milliseconds(30000);
  plan.commandMin = milliseconds(60);
  // Equal bounds give a fixed cost, with no number drawn in Command.
  plan.commandMax = milliseconds(60);
  plan.toc = milliseconds(300);
  plan.seek = milliseconds(400);
  plan.settle = milliseconds(200);
  plan.speed = 4;
  return plan;
}

bool ParseInt(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "12x" is refused, as is one too large for 64 bits. A
  // minus sign passes, so callers check the range.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseMillis(std::string_view text, milliseconds& value) {
  std::int64_t ms = 0;
  if (!ParseInt(text, ms) || ms < 0 || ms > 600000) return false;
  value = milliseconds(ms);
  return true;
}

// One entry; an empty string back means it was understood.
std::string ApplyEntry(std::string_view entry, TimingPlan& plan) {
  if (entry == "instant") {
    // A profile replaces the whole plan, so entries applied before it are lost: seek=50 ahead of
    // desktop ends as 120 ms, after it as 50.
    plan = TimingPlan{};
    return {};
  }
  if (entry == "desktop") {
    plan = Desktop();
    return {};
  }
  if (entry == "slow-usb") {
    plan = SlowUsb();
    return {};
  }
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos)
    return "unknown timing (instant, desktop, slow-usb, spinup=, idle=, command=, toc=, seek=, settle=, speed=)";
  const std::string_view name = entry.substr(0, equals);
  const std::string_view value = entry.substr(equals + 1);
  if (name == "command") {
    const auto dash = value.find('-');
    milliseconds low{};
    milliseconds high{};
    // Without a dash, substr takes the whole value and both bounds become equal. "2-10" gives 2
    // and 10, while "-5" has an empty MIN and is refused.
    if (!ParseMillis(value.substr(0, dash), low)) return "command wants MS or MIN-MAX";
    high = low;
    if (dash != std::string_view::npos && !ParseMillis(value.substr(dash + 1), high))
      return "command wants MS or MIN-MAX";
    if (high < low) return "command's MIN is above its MAX";
    plan.commandMin = low;
    plan.commandMax = high;
    return {};
  }
  if (name == "speed") {
    std::int64_t speed = 0;
    if (!ParseInt(value, speed) || speed < 0 || speed > 100) return "speed wants times the audio rate, 0 to 100";
    plan.speed = static_cast<int>(speed);
    return {};
  }
  milliseconds* field = nullptr;
  if (name == "spinup") field = &plan.spinUp;
  if (name == "idle") field = &plan.idle;
  if (name == "toc") field = &plan.toc;
  if (name == "seek") field = &plan.seek;
  if (name == "settle") field = &plan.settle;
  if (field == nullptr)
    return "unknown timing (instant, desktop, slow-usb, spinup=, idle=, command=, toc=, seek=, settle=, speed=)";
  if (!ParseMillis(value, *field)) return std::string(name) + " wants milliseconds";
  return {};
}

Micros Longer(Micros a, Micros b) { return std::max(a, b); }

}  // namespace

bool TimingPlan::Instant() const {
  // idle is left out because it costs nothing without a spin-up, and commandMin because the parser
  // keeps it at or below commandMax.
  return spinUp.count() == 0 && commandMax.count() == 0 && toc.count() == 0 && seek.count() == 0 &&
         settle.count() == 0 && speed == 0;
}

std::optional<TimingPlan> ParseTimingPlan(std::string_view text, std::string& reason) {
  TimingPlan plan;
  if (!ApplyEntries(
          text, [&](std::string_view entry) { return ApplyEntry(entry, plan); }, reason))
    return std::nullopt;
  return plan;
}

void DriveTiming::DiscIn(Clock::time_point now) {
  readyAt_ = now + plan_.spinUp;
  // Idle time counts from the moment the disc is ready: with a spin-up of 6 s and an idle of 30 s,
  // it spins down 36 s after going in.
  lastAccess_ = readyAt_;
  head_ = LEAD_IN_FRAMES;
  afterSeek_ = false;
}

Micros DriveTiming::Command() {
  const auto low = Micros(plan_.commandMin).count();
  const auto span = Micros(plan_.commandMax).count() - low;
  if (span <= 0) return Micros(low);
  // xorshift: the same run of costs every time.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  // The + 1 makes the upper bound reachable. For desktop, low is 2000 and span 8000, so the
  // remainder of 8001 gives 2000 to 10000 microseconds.
  return Micros(low + static_cast<std::int64_t>(random_ % static_cast<std::uint32_t>(span + 1)));
}

Micros DriveTiming::Access(Clock::time_point now) {
  Micros cost{0};
  // The new spin-up is a cost of this access alone; readyAt_ stays, so the drive does not report
  // "becoming ready" for it.
  if (plan_.idle.count() > 0 && now - lastAccess_ >= plan_.idle) cost = plan_.spinUp;
  lastAccess_ = now;
  return cost;
}

Micros DriveTiming::Seek(std::uint32_t to, Clock::time_point now) {
  Micros cost = Access(now);
  if (to != head_) {
    cost += plan_.seek;
    afterSeek_ = true;
  }
  head_ = to;
  return cost;
}

// The longer of the two, not their sum: for slow-usb after an idle, 6000 ms and not 6300. The head
// stays where it was.
Micros DriveTiming::Toc(Clock::time_point now) { return Longer(Access(now), plan_.toc); }

Micros DriveTiming::Play(std::uint32_t from, Clock::time_point now) {
  const Micros cost = Seek(from, now);
  afterSeek_ = false;  // play has no read after it to slow
  return cost;
}

Micros DriveTiming::Read(std::uint32_t from, std::uint32_t count, int selected, Clock::time_point now) {
  Micros cost = Seek(from, now);
  if (afterSeek_) cost += plan_.settle;
  afterSeek_ = false;
  // The head ends behind the last sector, so a read that continues there pays neither seek nor
  // settling.
  head_ = from + count;
  int speed = plan_.speed;
  // The slower speed wins. A plan speed of 0 keeps the transfer free whatever was selected.
  if (selected > 0 && speed > 0) speed = std::min(speed, selected);
  // 75 sectors a second at the audio rate: 30 sectors at speed 4 take 30 * 1000000 / 300 = 100000
  // microseconds. For slow-usb with a seek that makes 400 + 200 + 100 = 700 ms.
  if (speed > 0) cost += Micros(std::int64_t{count} * 1000000 / (75 * speed));
  return cost;
}

}  // namespace fakecd
