/*
 * Follows a drive's answers to the player and builds the disc's table from them. Handles are
 * wrapped so that an answer goes on unchanged and is also shown to the watch: a disc answer sizes
 * the table, track answers fill it in, and the last track's answer turns it into the key that
 * listeners are told of. The handles share one watch by reference, so it must outlive them, and
 * nothing here locks.
 */
#include "host/drive/table_watch.h"

#include "host/drive/forwarding_device.h"
#include "os2/cddb_id.h"
#include "os2/red_book.h"

namespace host {
namespace {

class TableDevice : public ForwardingDevice {
 public:
  TableDevice(TableWatch& watch, std::unique_ptr<DriveDevice> inner)
      : ForwardingDevice(std::move(inner)), watch_(watch) {}
  APIRET Eject() override {
    const APIRET rc = inner().Eject();
    // An eject the drive refused leaves the disc in place, so the table stays known.
    if (rc == NO_ERROR) watch_.Gone();
    return rc;
  }
  APIRET Status(DriveStatus& s) override {
    const APIRET rc = inner().Status(s);
    watch_.Status(rc, s);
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
  TableWatch& watch_;
};

}  // namespace

// Addresses are cut to whole seconds before they are subtracted, which can differ from cutting the
// difference: a start at 182 and a lead-out at 22500 give 300 - 2 = 298, while 22318 / 75 would
// give 297. The list must not be empty, since its first entry is read.
std::uint32_t CddbIdOfTable(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  std::int32_t digitSums = 0;
  for (std::uint32_t start : starts) digitSums += CddbDigitSum(static_cast<std::int32_t>(start / FRAMES_PER_SECOND));
  const auto seconds = static_cast<std::int32_t>(leadOut / FRAMES_PER_SECOND) -
                       static_cast<std::int32_t>(starts.front() / FRAMES_PER_SECOND);
  return CddbDiscId(digitSums, seconds, static_cast<std::int32_t>(starts.size()));
}

// The reference is bound to what owned_ holds, so owned_ has to stay declared before inner_.
TableWatch::TableWatch(std::unique_ptr<Drive> inner) : owned_(std::move(inner)), inner_(*owned_) {}
TableWatch::TableWatch(Drive& inner) : inner_(inner) {}

APIRET TableWatch::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) {
    Gone();
    return rc;
  }
  device = std::make_unique<TableDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void TableWatch::Disc(APIRET rc, const DiscSummary& disc) {
  const bool audio = rc == NO_ERROR && disc.firstTrack >= 1 && disc.lastTrack >= disc.firstTrack;
  if (!audio) {
    Gone();
    return;
  }
  const bool same = disc.firstTrack == disc_.firstTrack && disc.lastTrack == disc_.lastTrack &&
                    disc.leadOut == disc_.leadOut && !starts_.empty();
  if (same) return;  // the disc read again: its tracks are answered anew below
  Gone();            // another disc: nothing is known until its table is read
  // Set after Gone(), which clears the summary too.
  disc_ = disc;
  starts_.assign(static_cast<std::size_t>(disc.lastTrack - disc.firstTrack + 1), 0);
}

void TableWatch::Track(APIRET rc, std::uint8_t track, const TrackSummary& answer) {
  if (rc != NO_ERROR || starts_.empty() || track < disc_.firstTrack || track > disc_.lastTrack) return;
  starts_[static_cast<std::size_t>(track - disc_.firstTrack)] = answer.start;
  // The key waits for the last track's answer, which also supplies the data flag. An earlier track
  // answered after it does not complete the table until the last is asked again.
  if (key_ || track != disc_.lastTrack) return;
  for (std::uint32_t start : starts_)
    if (start == 0) return;  // a track query failed: the table is not the disc's
  DiscKey key;
  key.id = CddbIdOfTable(starts_, disc_.leadOut);
  key.firstTrack = disc_.firstTrack;
  key.offsets = starts_;
  key.seconds = disc_.leadOut / FRAMES_PER_SECOND;
  key.leadOut = disc_.leadOut;
  key.lastTrackData = (answer.control & TRACK_CONTROL_DATA) != 0;  // this is the last track's answer
  key_ = std::move(key);
  // The key is in place by now, as listeners read the table through this reference.
  for (TableListener* listener : listeners_) listener->TableRead(*this);
}

void TableWatch::Status(APIRET rc, const DriveStatus& status) {
  if (rc == NO_ERROR && status.noDisc) Gone();
}

// State is cleared before listeners hear of it, so one that looks finds no table. A table merely
// begun is announced as gone as well, so TableGone can come without a TableRead; a second call in
// a row is silent.
void TableWatch::Gone() {
  const bool known = key_.has_value() || !starts_.empty();
  key_.reset();
  starts_.clear();
  disc_ = DiscSummary{};
  if (known) {
    for (TableListener* listener : listeners_) listener->TableGone();
  }
}

int TableWatch::TrackAt(std::uint32_t frame) const {
  if (!key_) return 0;
  const int track = TrackAtFrame(*key_, frame);
  return track != 0 ? track : key_->firstTrack;
}

std::uint32_t TableWatch::StartOf(int track) const {
  if (!key_ || track < key_->firstTrack || track >= key_->firstTrack + static_cast<int>(key_->offsets.size())) return 0;
  return key_->offsets[static_cast<std::size_t>(track - key_->firstTrack)];
}

std::uint32_t TableWatch::EndOf(int track) const {
  // Doubles as the range check: Track() builds no key with a start of 0. With tracks 1 to 12,
  // track 12 gives index 12, past the last offset, and so ends at the lead-out.
  if (StartOf(track) == 0) return 0;
  const auto next = static_cast<std::size_t>(track - key_->firstTrack + 1);
  return next < key_->offsets.size() ? key_->offsets[next] : key_->leadOut;
}

}  // namespace host
