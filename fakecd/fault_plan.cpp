/*
 * Turns the text of a fault list into a FaultPlan and later answers what that plan says of one
 * sector or one kind of call. ParseFaultPlan gives ApplyEntries a callback; for an entry,
 * ApplyEntry splits name from value at the first '=' and writes into the one plan being built.
 * ApplyEntry and ParseRange report by string, empty when the text was understood and otherwise the
 * complaint. A mistake gives up the whole plan, so a caller never gets half a list.
 */
#include "fakecd/fault_plan.h"

#include <charconv>

#include "fakecd/setting_entries.h"

namespace fakecd {
namespace {

// Position i names the CallKind whose value is i, and ApplyEntry stores the time in hang[i], so
// the order here must follow the enum.
constexpr std::array<std::string_view, kHangKinds> kKindNames = {"open", "status", "toc", "read", "play", "eject"};

// Takes the whole text or fails: from_chars stops at the first character it can't use, and the
// test on end then refuses "12x". A leading minus is accepted, so callers check for negatives
// themselves.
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
    // The result is in milliseconds, so a fourth digit has nowhere to go; "2." is refused too.
    if (fraction.empty() || fraction.size() > 3) return false;
    std::int64_t digits = 0;
    if (!ParseInt(fraction, digits) || digits < 0) return false;
    // Scales the digits to thousandths: "0.25" gives 25, and one pass makes it 250.
    for (std::size_t i = fraction.size(); i < 3; ++i) digits *= 10;
    millis += digits;
  }
  value = std::chrono::milliseconds(millis);
  return true;
}

// LBA-LBA or one LBA, into `ranges`; an empty string back means it was understood.
std::string ParseRange(std::string_view name, std::string_view value,
                       std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) {
  // The search starts at 1 so that a leading minus stays with the first number, which is then
  // refused as negative.
  const auto dash = value.find('-', 1);
  std::int64_t first = 0;
  std::int64_t last = 0;
  const std::string wants = std::string(name) + " wants LBA-LBA";
  if (!ParseInt(value.substr(0, dash), first)) return wants;
  // One LBA is a range with equal ends: "100" gives 100 to 100.
  last = first;
  if (dash != std::string_view::npos && !ParseInt(value.substr(dash + 1), last)) return wants;
  if (first < 0 || last < first || last > 449999) return wants + ", the first not after the last";
  // Repeated entries add up, since ranges are appended; overlaps do no harm because InRanges stops
  // at the first match.
  ranges.emplace_back(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
  return {};
}

bool InRanges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, std::int32_t lba) {
  for (const auto& [first, last] : ranges)
    if (lba >= first && lba <= last) return true;
  return false;
}

constexpr const char* kUnknown = "unknown fault (delay=, hang=, bad=, c2=, remove=, noaudio, noc2)";

// One entry; an empty string back means it was understood.
std::string ApplyEntry(std::string_view entry, FaultPlan& plan) {
  const auto equals = entry.find('=');
  const std::string_view name = entry.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
  if (name == "noaudio" || name == "noc2") {
    // Tests for the '=' itself, because "noaudio=" has an empty value just as "noaudio" does.
    if (equals != std::string_view::npos) return std::string(name) + " takes no value";
    (name == "noaudio" ? plan.noAudio : plan.noC2) = true;
    return {};
  }
  if (equals == std::string_view::npos) return kUnknown;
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
        plan.hang[i] = time;
        return {};
      }
    }
    return "hang's CALL is one of open, status, toc, read, play, eject";
  }
  if (name == "bad") return ParseRange(name, value, plan.bad);
  if (name == "c2") return ParseRange(name, value, plan.c2);
  if (name == "remove") {
    std::chrono::milliseconds time{};
    if (!ParseSeconds(value, time)) return "remove wants SECONDS";
    plan.remove = time;
    return {};
  }
  return kUnknown;
}

}  // namespace

bool FaultPlan::BadSector(std::int32_t lba) const { return InRanges(bad, lba); }

bool FaultPlan::DamagedSector(std::int32_t lba) const { return InRanges(c2, lba); }

std::chrono::milliseconds FaultPlan::HangFor(CallKind kind) const {
  const auto i = static_cast<std::size_t>(kind);
  // kOther lies past the end of hang, so it gets no hang instead of an outside read.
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
