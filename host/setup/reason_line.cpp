/*
 * Turns a drive's answers into one screen row saying why it has no audio disc to play. Failed
 * opens and each disc query on an opened device reach Answered, which stores the text and marks it
 * changed without drawing. Idle later fits that text to the row and draws it, so the two sides
 * share only the stored state.
 */
#include "host/setup/reason_line.h"

#include "host/drive/forwarding_device.h"
#include "host/titles/title_cells.h"
#include "os2/backends.h"

namespace host {
namespace {

class WatchedDevice : public ForwardingDevice {
 public:
  WatchedDevice(ReasonLine& line, std::unique_ptr<DriveDevice> inner)
      : ForwardingDevice(std::move(inner)), line_(line) {}
  APIRET DiscInfo(DiscSummary& d) override {
    const APIRET rc = inner().DiscInfo(d);
    line_.Answered(rc, d);
    return rc;
  }

 private:
  // A plain reference: the device must be gone before its ReasonLine is.
  ReasonLine& line_;
};

// Plain letters only: anything outside ASCII shows as '?'.
std::string PlainCells(const std::string& text) {
  std::string cells;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // A two-byte letter thus gives one '?', and bytes equal cells when FitReason measures.
    if ((u & 0xC0) == 0x80) continue;  // the rest of a UTF-8 letter
    cells.push_back(u >= 0x20 && u < 0x7F ? c : '?');
  }
  return cells;
}

// The middle of text given way to "...", down to width cells.
std::string Middled(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  if (width <= 3) return text.substr(0, width);
  const std::size_t head = (width - 3 + 1) / 2;
  const std::size_t tail = width - 3 - head;
  return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

}  // namespace

std::string FitReason(const std::string& reason, int width) {
  if (width < 1 || reason.size() <= static_cast<std::size_t>(width)) return reason;
  const auto room = static_cast<std::size_t>(width);
  // The parenthesis that the last one closes: a name may hold some.
  std::size_t open = std::string::npos;
  int depth = 0;
  for (std::size_t i = reason.size(); i-- > 1 && open == std::string::npos;) {
    depth += reason[i] == ')' ? 1 : reason[i] == '(' ? -1 : 0;
    // Depth is back at zero on the bracket matching the last one; with no space before it, the
    // whole text is cut in the middle instead.
    if (depth == 0) open = reason[i - 1] == ' ' ? i - 1 : std::string::npos;
    if (depth == 0 && open == std::string::npos) break;
  }
  if (reason.back() != ')' || open == std::string::npos) return Middled(reason, room);
  // "verdict (name line N)": the name gives way first, then the verdict's end.
  const std::string verdict = reason.substr(0, open);
  std::string name = reason.substr(open + 2, reason.size() - open - 3);
  std::string line;
  if (const std::size_t at = name.rfind(" line "); at != std::string::npos) {
    line = name.substr(at);
    name.erase(at);
  }
  const std::size_t fixed = verdict.size() + 2 + line.size() + 1;
  constexpr std::size_t kLeastName = 7;  // "ab...yz"
  if (fixed + kLeastName <= room) return verdict + " (" + Middled(name, room - fixed) + line + ")";
  const std::string where = " (" + Middled(name, kLeastName) + line + ")";
  // The 4 is one verdict letter plus "..."; with less room the unsigned subtraction below could
  // wrap.
  if (where.size() + 4 > room) return reason.substr(0, room);
  return reason.substr(0, room - where.size() - 3) + "..." + where;
}

// owned_ is declared before inner_, so it is set before being dereferenced here; inner must not be
// null.
ReasonLine::ReasonLine(std::unique_ptr<Drive> inner) : owned_(std::move(inner)), inner_(*owned_) {}
ReasonLine::ReasonLine(Drive& inner) : inner_(inner) {}

APIRET ReasonLine::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) {
    DiscSummary none;
    Answered(rc, none);
    return rc;
  }
  device = std::make_unique<WatchedDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void ReasonLine::Answered(APIRET rc, const DiscSummary& disc) {
  asked_ = true;
  const bool found = rc == NO_ERROR && disc.firstTrack >= 1 && disc.lastTrack >= disc.firstTrack;
  // A disc with tracks can still be none to play: a data disc says so.
  std::string reason = inner_.Reason();
  // Once true it stays true, so removing a playable disc later does not make NeverPlayable report.
  if (found) held_ = held_ || reason.empty();
  if (!found && reason.empty()) reason = "no audio disc";
  if (!reason.empty()) last_ = reason;
  std::string cells = PlainCells(reason);
  if (cells == shown_) return;
  shown_ = std::move(cells);
  changed_ = true;
}

void ReasonLine::Idle() {
  const std::uint32_t clears = os2::VideoClears();
  // A cleared screen has already blanked the row, so empty text is drawn only on a change, to wipe
  // the old reason.
  if (!changed_ && (clears == clears_ || shown_.empty())) return;
  changed_ = false;
  clears_ = clears;
  ShowInCells(kReasonCells, FitReason(shown_, CellsWidth(kReasonCells, ScreenColumns())));
}

}  // namespace host
