/*
 * Wraps each opened device so that a request goes to the real device first and is then reported to
 * the watch. The watch folds these reports and the table listener's calls into one view, published
 * whole, while head positions go to the board separately as samples. Meaning is carried from call
 * to call in flags: stopPending_ marks a stop not yet explained, which the next request settles.
 * Nothing here takes a lock, so it all belongs on the player's thread.
 */
#include "host/bus/player_watch.h"

#include <chrono>

#include "host/clock/steady_ms.h"
#include "host/drive/forwarding_device.h"

namespace host {
namespace {

class WatchedDevice : public ForwardingDevice {
 public:
  // The watch gets the inner device, not this wrapper, so a head query of its own goes straight to
  // the drive and does not come back through Head.
  WatchedDevice(PlayerWatch& watch, std::unique_ptr<DriveDevice> device)
      : ForwardingDevice(std::move(device)), watch_(watch) {
    watch_.Opened(&inner());
  }
  ~WatchedDevice() override { watch_.Closed(&inner()); }

  APIRET Eject() override {
    const APIRET rc = inner().Eject();
    if (rc == NO_ERROR) watch_.Ejected();
    return rc;
  }
  APIRET Status(DriveStatus& s) override {
    const APIRET rc = inner().Status(s);
    watch_.Status(rc, s);
    return rc;
  }
  APIRET HeadLocation(std::uint32_t& frame) override {
    const APIRET rc = inner().HeadLocation(frame);
    watch_.Head(rc, frame);
    return rc;
  }
  APIRET SetChannels(const ChannelControl& c) override {
    const APIRET rc = inner().SetChannels(c);
    if (rc == NO_ERROR) watch_.Volume(c);
    return rc;
  }
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    const APIRET rc = inner().Play(from, to);
    if (rc == NO_ERROR) watch_.Played(from, to);
    return rc;
  }
  APIRET Stop() override {
    const APIRET rc = inner().Stop();
    watch_.Stopped();
    return rc;
  }
  APIRET Resume() override {
    const APIRET rc = inner().Resume();
    watch_.Resumed();
    return rc;
  }
  APIRET DiscInfo(DiscSummary& d) override {
    const APIRET rc = inner().DiscInfo(d);
    watch_.Disc();
    return rc;
  }

 private:
  PlayerWatch& watch_;
};

}  // namespace

PlayerWatch::PlayerWatch(std::unique_ptr<Drive> inner, TableWatch& table, std::shared_ptr<BusBoard> board,
                         TitlesOf titles, TitlesChangesOf titlesChanges)
    : inner_(std::move(inner)),
      table_(table),
      board_(std::move(board)),
      titles_(std::move(titles)),
      titlesChanges_(std::move(titlesChanges)) {
  table_.Listen(this);
}

APIRET PlayerWatch::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  std::unique_ptr<DriveDevice> inner;
  const APIRET rc = inner_->OpenDevice(inner);
  if (rc != NO_ERROR) return rc;  // the table watch tells of a disc gone
  device = std::make_unique<WatchedDevice>(*this, std::move(inner));
  return NO_ERROR;
}

void PlayerWatch::Opened(DriveDevice* device) {
  device_ = device;
  stopPending_ = false;
}

// A handle may close after its successor has opened: with B open, closing A must leave device_ at
// B. When the open one closes, the pointer is cleared before its device is destroyed.
void PlayerWatch::Closed(DriveDevice* device) {
  if (device_ == device) device_ = nullptr;
  stopPending_ = false;
}

void PlayerWatch::Idle() {
  // Asked only when they may have changed: the hook runs at every sleep.
  const std::optional<std::uint64_t> changes =
      titlesChanges_ ? std::optional<std::uint64_t>(titlesChanges_()) : std::nullopt;
  // The count is read before the titles, so a change in between shows at the next call. An empty
  // titlesSeen_ differs from any count and forces one comparison; with no counter at all, each
  // call compares.
  if (haveTable_ && titles_ && (!changes || changes != titlesSeen_)) {
    titlesSeen_ = changes;
    ShownTitles now = titles_(view_.track);
    if (!(now == view_.titles)) {
      view_.titles = std::move(now);
      Publish();
    }
  }
  // Only the drive that plays answers: the board is every drive's.
  if (board_->HeadAsked() && device_ != nullptr && moving_) AskHeadNow(true);
}

// A failed query still yields a sample: the last known frame, stamped now.
void PlayerWatch::AskHeadNow(bool moving) {
  std::uint32_t frame = 0;
  if (device_ != nullptr && device_->HeadLocation(frame) == NO_ERROR) lastFrame_ = frame;
  board_->Sample(HeadSample{lastFrame_, SteadyMs(), moving});
}

void PlayerWatch::Disc() { stopPending_ = false; }

void PlayerWatch::TableRead(const TableWatch& table) {
  haveTable_ = true;
  view_.tracks = static_cast<int>(table.Key()->offsets.size());
  view_.status = paused_ ? PlaybackStatus::Paused : PlaybackStatus::Playing;
  SetTrack(table.Key()->firstTrack);
  Publish();
}

void PlayerWatch::Status(APIRET rc, const DriveStatus& status) {
  if (rc == NO_ERROR && status.noDisc) return;  // the table watch has told of it
  if (stopPending_) {
    // A stop, then the player looked at the drive instead of playing: it
    // paused. The head stands still where the stop left it.
    stopPending_ = false;
    paused_ = true;
    AskHeadNow(false);
  }
  // Stopped clears moving_, so this is a play that ended with no stop asked for; without this
  // sample the head would seem to run on.
  if (rc == NO_ERROR && !status.playing && moving_) {
    moving_ = false;
    board_->Sample(HeadSample{lastFrame_, SteadyMs(), false});
  }
  if (haveTable_) view_.status = paused_ ? PlaybackStatus::Paused : PlaybackStatus::Playing;
  Publish();
}

void PlayerWatch::Head(APIRET rc, std::uint32_t frame) {
  if (rc != NO_ERROR) return;
  lastFrame_ = frame;
  board_->Sample(HeadSample{frame, SteadyMs(), moving_});
}

void PlayerWatch::Played(std::uint32_t from, std::uint32_t /*to*/) {
  stopPending_ = false;
  moving_ = true;
  lastFrame_ = from;
  board_->Sample(HeadSample{from, SteadyMs(), true});
  if (!haveTable_) return;
  const int track = table_.TrackAt(from);
  // With playedTrack_ 3, a play starting in track 3, even at its beginning, raises seeks from 4 to
  // 5; one in track 4 leaves the count alone and becomes the one to compare with.
  if (track == playedTrack_) ++view_.seeks;
  playedTrack_ = track;
  SetTrack(track);
  Publish();
}

void PlayerWatch::Stopped() {
  // A second stop in a row ends play: the player quits, or ends a pause.
  // The head is asked once it is clear that play paused (Status).
  stopPending_ = !stopPending_;
  moving_ = false;
}

void PlayerWatch::Resumed() {
  stopPending_ = false;
  paused_ = false;
  moving_ = true;
  board_->Sample(HeadSample{lastFrame_, SteadyMs(), true});
  if (haveTable_) view_.status = PlaybackStatus::Playing;
  Publish();
}

void PlayerWatch::Ejected() { stopPending_ = false; }

void PlayerWatch::Volume(const ChannelControl& channels) {
  view_.volume = channels.volume[0];
  Publish();
}

void PlayerWatch::TableGone() {
  haveTable_ = false;
  playedTrack_ = 0;
  moving_ = false;
  lastFrame_ = 0;
  // The volume and the seek count outlive the disc while the rest returns to its defaults, status
  // Stopped among them: a count falling back to 0 would differ from the last with no jump made.
  const int volume = view_.volume;
  const std::uint64_t seeks = view_.seeks;
  view_ = PlayerView{};
  titlesSeen_.reset();
  view_.volume = volume;
  view_.seeks = seeks;
  board_->Sample(HeadSample{});
  Publish();
}

// Takes the titles along with the track so that one Publish, left to the caller, shows both
// together.
void PlayerWatch::SetTrack(int track) {
  view_.track = track;
  view_.trackStart = table_.StartOf(track);
  view_.trackEnd = table_.EndOf(track);
  if (titles_) view_.titles = titles_(track);
  titlesSeen_.reset();  // the next idle call compares them once more
}

void PlayerWatch::Publish() { board_->Publish(view_); }

}  // namespace host
