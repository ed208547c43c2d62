/*
 * Turns a text of fault entries into a FaultPlan, and answers whether a sector is bad and how long
 * a kind of call hangs. ApplyEntry changes the plan in place and returns a complaint or an empty
 * string; after a mistake ParseFaultPlan returns nothing, not the part already applied. The plan
 * itself neither waits nor fails a call: its users do that.
 */
#include "fakecd/fault_plan.h"

#include <charconv>

#include "fakecd/setting_entries.h"

namespace fakecd {
namespace {

// The order must match CallKind, because the position of a name here becomes the index into hang,
// which HangFor reads by the enum's value.
constexpr std::array<std::string_view, kHangKinds> kKindNames = {"open", "status", "toc", "read", "play", "eject"};

bool ParseInt(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Seconds with an optional fraction ("2", "0.25"), at most a day.
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& value) {
  const auto dot = text.find('.');
  std::int64_t whole = 0;
  if (!ParseInt(text.substr(0, dot), whole) || whole < 0 || whole > 86400) return false;
  std::int64_t millis = whole * 1000;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    // Three digits reach down to a millisecond; a finer fraction is refused, not rounded.
    if (fraction.empty() || fraction.size() > 3) return false;
    std::int64_t digits = 0;
    if (!ParseInt(fraction, digits) || digits < 0) return false;
    // Missing digits are filled with zeros on the right: "0.25" gives 25, then 250 ms, while
    // "0.005" stays at 5.
    for (std::size_t i = fraction.size(); i < 3; ++i) digits *= 10;
    millis += digits;
  }
  value = std::chrono::milliseconds(millis);
  return true;
}

// One entry; an empty string back means it was understood.
std::string ApplyEntry(std::string_view entry, FaultPlan& plan) {
  const auto equals = entry.find('=');
  // Without an equals sign, substr takes the whole entry as the name, which is how a bare noaudio
  // matches.
  const std::string_view name = entry.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
  if (name == "noaudio") {
    if (equals != std::string_view::npos) return "noaudio takes no value";
    plan.noAudio = true;
    return {};
  }
  if (equals == std::string_view::npos) return "unknown fault (delay=, hang=, bad=, remove=, noaudio)";
  if (name == "delay") {
    std::int64_t ms = 0;
    if (!ParseInt(value, ms) || ms < 0 || ms > 600000) return "delay wants milliseconds";
    plan.delay = std::chrono::milliseconds(ms);
    return {};
  }
  if (name == "hang") {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos) return "hang wants CALL:SECONDS";
    const std::string_view call = value.substr(0, colon);
    std::chrono::milliseconds time{};
    if (!ParseSeconds(value.substr(colon + 1), time)) return "hang wants CALL:SECONDS";
    for (std::size_t i = 0; i < kHangKinds; ++i) {
      if (kKindNames[i] == call) {
        // A second hang for the same call replaces the first, whereas bad ranges add up.
        plan.hang[i] = time;
        return {};
      }
    }
    return "hang's CALL is one of open, status, toc, read, play, eject";
  }
  if (name == "bad") {
    // The search starts at the second character, so a leading minus is read as a sign: "-5"
    // becomes -5 and the range check refuses it.
    const auto dash = value.find('-', 1);
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!ParseInt(value.substr(0, dash), first)) return "bad wants LBA-LBA";
    last = first;
    if (dash != std::string_view::npos && !ParseInt(value.substr(dash + 1), last)) return "bad wants LBA-LBA";
    // These bounds also make the casts to 32 bits below lossless.
    if (first < 0 || last < first || last > 449999) return "bad wants LBA-LBA, the first not after the last";
    plan.bad.emplace_back(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    return {};
  }
  if (name == "remove") {
    std::chrono::milliseconds time{};
    if (!ParseSeconds(value, time)) return "remove wants SECONDS";
    plan.remove = time;
    return {};
  }
  return "unknown fault (delay=, hang=, bad=, remove=, noaudio)";
}

}  // namespace

bool FaultPlan::BadSector(std::int32_t lba) const {
  for (const auto& [first, last] : bad)
    if (lba >= first && lba <= last) return true;
  return false;
}

std::chrono::milliseconds FaultPlan::HangFor(CallKind kind) const {
  const auto i = static_cast<std::size_t>(kind);
  // kOther has the value 6, one past the array's end, and gets no hang.
  return i < kHangKinds ? hang[i] : std::chrono::milliseconds(0);
}

std::optional<FaultPlan> ParseFaultPlan(std::string_view text, std::string& reason) {
  FaultPlan plan;
  if (!ApplyEntries(
          text, [&](std::string_view entry) { return ApplyEntry(entry, plan); }, reason))
    return std::nullopt;
  return plan;
}

}  // namespace fakecd
