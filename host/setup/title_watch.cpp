#include "host/setup/title_watch.h"

#include "host/drive/forwarding_device.h"
#include "host/titles/disc_key.h"
#include "os2/cddb_id.h"
#include "os2/red_book.h"

namespace host {
namespace {

class TitledDevice : public ForwardingDevice {
 public:
  TitledDevice(TitleWatch& watch, std::unique_ptr<DriveDevice> inner)
      : ForwardingDevice(std::move(inner)), watch_(watch) {}
  APIRET Eject() override {
    const APIRET rc = inner().Eject();
    if (rc == NO_ERROR) watch_.Gone();
    return rc;
  }
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    const APIRET rc = inner().Play(from, to);
    if (rc == NO_ERROR) watch_.Playing(from);
    return rc;
  }
  APIRET DiscInfo(DiscSummary& d) override {
    const APIRET rc = inner().DiscInfo(d);
    watch_.Disc(rc, d);
    return rc;
  }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& t) override {
    const APIRET rc = inner().TrackInfo(track, t);
    watch_.Track(rc, track, t);
    return rc;
  }

 private:
  TitleWatch& watch_;
};

// The CDDB identifier of a table: track starts and lead-out in absolute frames.
std::uint32_t IdOfTable(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  std::int32_t digitSums = 0;
  for (std::uint32_t start : starts) digitSums += CddbDigitSum(static_cast<std::int32_t>(start / FRAMES_PER_SECOND));
  const auto seconds = static_cast<std::int32_t>(leadOut / FRAMES_PER_SECOND) -
                       static_cast<std::int32_t>(starts.front() / FRAMES_PER_SECOND);
  return CddbDiscId(digitSums, seconds, static_cast<std::int32_t>(starts.size()));
}

}  // namespace

TitleWatch::TitleWatch(std::unique_ptr<Drive> inner, TitleLine& line)
    : owned_(std::move(inner)), inner_(*owned_), line_(line) {}
TitleWatch::TitleWatch(Drive& inner, TitleLine& line) : inner_(inner), line_(line) {}

APIRET TitleWatch::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) {
    Gone();
    return rc;
  }
  device = std::make_unique<TitledDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void TitleWatch::Disc(APIRET rc, const DiscSummary& disc) {
  const bool audio = rc == NO_ERROR && disc.firstTrack >= 1 && disc.lastTrack >= disc.firstTrack;
  if (!audio) {
    Gone();
    return;
  }
  const bool same = disc.firstTrack == disc_.firstTrack && disc.lastTrack == disc_.lastTrack &&
                    disc.leadOut == disc_.leadOut && !starts_.empty();
  if (same) return;  // the disc read again: its tracks are answered anew below
  Gone();            // another disc: nothing is shown until its table is read
  disc_ = disc;
  starts_.assign(static_cast<std::size_t>(disc.lastTrack - disc.firstTrack + 1), 0);
}

void TitleWatch::Track(APIRET rc, std::uint8_t track, const TrackSummary& answer) {
  if (rc != NO_ERROR || starts_.empty() || track < disc_.firstTrack || track > disc_.lastTrack) return;
  starts_[static_cast<std::size_t>(track - disc_.firstTrack)] = answer.start;
  if (shown_ || track != disc_.lastTrack) return;
  for (std::uint32_t start : starts_)
    if (start == 0) return;  // a track query failed: the table is not the disc's
  DiscKey key;
  key.id = IdOfTable(starts_, disc_.leadOut);
  key.firstTrack = disc_.firstTrack;
  key.offsets = starts_;
  key.seconds = disc_.leadOut / FRAMES_PER_SECOND;
  key.leadOut = disc_.leadOut;
  key.lastTrackData = (answer.control & TRACK_CONTROL_DATA) != 0;  // this is the last track's answer
  const std::optional<DiscTitles> carried = inner_.Titles();
  line_.DiscRead(key, carried.value_or(DiscTitles{}));
  shown_ = true;
}

void TitleWatch::Playing(std::uint32_t from) {
  if (shown_) line_.PlayFrom(from);
}

void TitleWatch::Gone() {
  if (shown_ || !starts_.empty()) line_.DiscGone();
  shown_ = false;
  starts_.clear();
  disc_ = DiscSummary{};
}

}  // namespace host
