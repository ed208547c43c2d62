/*
 * Wraps a drive so that the title line hears of the disc and its plays. OpenDevice hands out
 * devices that report back here, while the table watch calls TableRead and TableGone. Between
 * those two calls, plays are passed on; outside them they are dropped.
 */
#include "host/setup/title_watch.h"

#include "host/drive/forwarding_device.h"

namespace host {
namespace {

class TitledDevice : public ForwardingDevice {
 public:
  TitledDevice(TitleWatch& watch, std::unique_ptr<DriveDevice> inner)
      : ForwardingDevice(std::move(inner)), watch_(watch) {}
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    const APIRET rc = inner().Play(from, to);
    // A refused play leaves the title line alone.
    if (rc == NO_ERROR) watch_.Playing(from);
    return rc;
  }

 private:
  TitleWatch& watch_;
};

}  // namespace

// owned_ is declared before inner_, so the reference binds to a drive already in place.
TitleWatch::TitleWatch(std::unique_ptr<Drive> inner, TableWatch& table, TitleLine& line)
    : owned_(std::move(inner)), inner_(*owned_), line_(line) {
  table.Listen(this);
}
TitleWatch::TitleWatch(Drive& inner, TableWatch& table, TitleLine& line) : inner_(inner), line_(line) {
  table.Listen(this);
}

APIRET TitleWatch::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) return rc;
  device = std::make_unique<TitledDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void TitleWatch::TableRead(const TableWatch& table) {
  const std::optional<DiscTitles> carried = inner_.Titles();
  // A disc without titles still hands on its key.
  line_.DiscRead(*table.Key(), carried.value_or(DiscTitles{}));
  shown_ = true;
}

void TitleWatch::TableGone() {
  line_.DiscGone();
  shown_ = false;
}

void TitleWatch::Playing(std::uint32_t from) {
  if (shown_) line_.PlayFrom(from);
}

}  // namespace host
