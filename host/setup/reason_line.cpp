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
  ReasonLine& line_;
};

// Plain letters only: anything outside ASCII shows as '?'.
std::string PlainCells(const std::string& text) {
  std::string cells;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;  // the rest of a UTF-8 letter
    cells.push_back(u >= 0x20 && u < 0x7F ? c : '?');
  }
  return cells;
}

}  // namespace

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
  std::string reason = found ? std::string() : inner_.Reason();
  if (!found && reason.empty()) reason = "no audio disc";
  if (found) {
    held_ = held_ || inner_.Reason().empty();
  } else {
    last_ = reason;
  }
  std::string cells = PlainCells(reason);
  if (cells == shown_) return;
  shown_ = std::move(cells);
  changed_ = true;
}

void ReasonLine::Idle() {
  const std::uint32_t clears = os2::VideoClears();
  if (!changed_ && (clears == clears_ || shown_.empty())) return;
  changed_ = false;
  clears_ = clears;
  ShowInCells(kReasonCells, shown_);
}

}  // namespace host
