#include "host/setup/reason_line.h"

#include <algorithm>

#include "host/drive/forwarding_device.h"
#include "os2/os2.h"

namespace host {
namespace {

// Window row 5, column 1 of the title box's text window.
constexpr USHORT kRow = 5;
constexpr USHORT kColumn = 1;
constexpr BYTE kAttribute = 0x17;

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
  Show(reason);
}

void ReasonLine::Show(const std::string& text) {
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  if (VioGetMode(&mode, 0) != NO_ERROR || mode.col < 3) return;
  const int width = mode.col - 2;
  if (text.empty() && shownLength_ == 0) return;  // nothing of ours to wipe
  // Plain letters only: anything outside ASCII shows as '?'.
  std::string cells;
  for (char c : text) {
    if (static_cast<int>(cells.size()) >= width) break;
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) continue;  // the rest of a UTF-8 letter
    cells.push_back(u >= 0x20 && u < 0x7F ? c : '?');
  }
  const int drawn = static_cast<int>(cells.size());
  cells.append(static_cast<std::size_t>(std::max(0, std::min(shownLength_, width) - drawn)), ' ');
  shownLength_ = drawn;
  if (cells.empty()) return;
  std::string attrs(cells.size(), static_cast<char>(kAttribute));
  // Row and column of the window's top-left cell (1, 1), 0-based.
  VioWrtCharStrAtt(cells.data(), static_cast<USHORT>(cells.size()), kRow, kColumn,
                   reinterpret_cast<const BYTE*>(attrs.data()), 0);
}

}  // namespace host
