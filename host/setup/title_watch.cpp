#include "host/setup/title_watch.h"

#include "host/titles/disc_key.h"
#include "os2/red_book.h"

namespace host {
namespace {

class TitledDevice : public DriveDevice {
 public:
  TitledDevice(TitleWatch& watch, std::unique_ptr<DriveDevice> inner) : watch_(watch), inner_(std::move(inner)) {}
  APIRET Eject() override { return Polled(inner_->Eject()); }
  APIRET Status(DriveStatus& s) override { return Polled(inner_->Status(s)); }
  APIRET SectorSize(std::uint16_t& b) override { return Polled(inner_->SectorSize(b)); }
  APIRET HeadLocation(std::uint32_t& f) override { return Polled(inner_->HeadLocation(f)); }
  APIRET VolumeSize(std::uint32_t& s) override { return Polled(inner_->VolumeSize(s)); }
  APIRET SetChannels(const ChannelControl& c) override { return Polled(inner_->SetChannels(c)); }
  APIRET QueryChannels(ChannelControl& c) override { return Polled(inner_->QueryChannels(c)); }
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    const APIRET rc = inner_->Play(from, to);
    if (rc == NO_ERROR) watch_.Playing(from);
    return Polled(rc);
  }
  APIRET Stop() override { return Polled(inner_->Stop()); }
  APIRET Resume() override { return Polled(inner_->Resume()); }
  APIRET DiscInfo(DiscSummary& d) override {
    const APIRET rc = inner_->DiscInfo(d);
    watch_.Disc(rc, d);
    return Polled(rc);
  }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& t) override {
    const APIRET rc = inner_->TrackInfo(track, t);
    watch_.Track(rc, track, t);
    return Polled(rc);
  }

 private:
  APIRET Polled(APIRET rc) {
    watch_.Poll();
    return rc;
  }
  TitleWatch& watch_;
  std::unique_ptr<DriveDevice> inner_;
};

int DigitSum(std::uint32_t n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += static_cast<int>(n % 10);
  return sum;
}

}  // namespace

std::uint32_t CddbDiscId(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  if (starts.empty()) return 0;
  int sum = 0;
  for (std::uint32_t start : starts) sum += DigitSum(start / FRAMES_PER_SECOND);
  const std::uint32_t length = leadOut / FRAMES_PER_SECOND - starts.front() / FRAMES_PER_SECOND;
  return static_cast<std::uint32_t>(sum % 255) << 24 | (length & 0xFFFF) << 8 |
         static_cast<std::uint32_t>(starts.size() & 0xFF);
}

TitleWatch::TitleWatch(std::unique_ptr<Drive> inner, TitleLine& line)
    : owned_(std::move(inner)), inner_(*owned_), line_(line) {}
TitleWatch::TitleWatch(Drive& inner, TitleLine& line) : inner_(inner), line_(line) {}

APIRET TitleWatch::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_.OpenDevice(inner);
  if (rc != NO_ERROR) return rc;
  device = std::make_unique<TitledDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void TitleWatch::Disc(APIRET rc, const DiscSummary& disc) {
  const bool audio = rc == NO_ERROR && disc.firstTrack >= 1 && disc.lastTrack >= disc.firstTrack;
  if (!audio) {
    if (shown_ || !starts_.empty()) line_.DiscGone();
    shown_ = false;
    starts_.clear();
    return;
  }
  const bool same = disc.firstTrack == disc_.firstTrack && disc.lastTrack == disc_.lastTrack &&
                    disc.leadOut == disc_.leadOut && !starts_.empty();
  if (same) return;  // the disc read again: its tracks are answered anew below
  disc_ = disc;
  shown_ = false;
  starts_.assign(static_cast<std::size_t>(disc.lastTrack - disc.firstTrack + 1), 0);
}

void TitleWatch::Track(APIRET rc, std::uint8_t track, const TrackSummary& answer) {
  if (rc != NO_ERROR || starts_.empty() || track < disc_.firstTrack || track > disc_.lastTrack) return;
  starts_[static_cast<std::size_t>(track - disc_.firstTrack)] = answer.start;
  if (shown_ || track != disc_.lastTrack) return;
  for (std::uint32_t start : starts_)
    if (start == 0) return;  // a track query failed: the table is not the disc's
  DiscKey key;
  key.id = CddbDiscId(starts_, disc_.leadOut);
  key.firstTrack = disc_.firstTrack;
  key.offsets = starts_;
  key.seconds = disc_.leadOut / FRAMES_PER_SECOND;
  const std::optional<DiscTitles> carried = inner_.Titles();
  line_.DiscRead(key, carried.value_or(DiscTitles{}));
  shown_ = true;
}

void TitleWatch::Playing(std::uint32_t from) {
  if (shown_) line_.PlayFrom(from);
}

}  // namespace host
