// Learns what the bus shows from the player's requests to its drive: it
// wraps a drive and follows the requests on the player's own thread, asking
// nothing of its own but the head, and that only where the player does not
// (the moment play pauses, and when the bus asks, at the player's next
// sleep). What it learns goes on the board:
// - the disc's table, from the table watch: the status is Stopped until it
//   is read, and again once the disc has gone;
// - each play names the track, by its number on the disc; a play within the
//   track playing is a seek;
// - a stop followed by a status query, with no play, eject or other stop
//   between, is the player's pause; a resume ends it;
// - each channel setting carries the player's volume;
// - each head answer, each play and resume, is a sample of the head.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/bus/bus_board.h"
#include "host/drive/drive.h"
#include "host/drive/table_watch.h"

namespace host {

class PlayerWatch : public Drive, private TableListener {
 public:
  // The titles of a track of the disc read (on the player's thread).
  using TitlesOf = std::function<ShownTitles(int track)>;
  // How many times the titles have changed: with it, the idle hook asks for
  // the titles only when they have.
  using TitlesChangesOf = std::function<std::uint64_t()>;

  // table is the watch inner is (or wraps).
  PlayerWatch(std::unique_ptr<Drive> inner, TableWatch& table, std::shared_ptr<BusBoard> board, TitlesOf titles,
              TitlesChangesOf titlesChanges = nullptr);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_->Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_->Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_->DiscNotes(); }

  // From the idle hook: titles that came in, and the head when the bus asks.
  void Idle();

  // Called by the handle with each request it passed on (rc its answer).
  void Opened(DriveDevice* device);
  void Closed(DriveDevice* device);
  void Disc();
  void Status(APIRET rc, const DriveStatus& status);
  void Head(APIRET rc, std::uint32_t frame);
  void Played(std::uint32_t from, std::uint32_t to);
  void Stopped();
  void Resumed();
  void Ejected();
  void Volume(const ChannelControl& channels);

 private:
  void TableRead(const TableWatch& table) override;
  void TableGone() override;
  void SetTrack(int track);
  void AskHeadNow(bool moving);
  void Publish();

  std::unique_ptr<Drive> inner_;
  TableWatch& table_;
  std::shared_ptr<BusBoard> board_;
  TitlesOf titles_;
  TitlesChangesOf titlesChanges_;
  std::optional<std::uint64_t> titlesSeen_;  // the count the view's titles were taken at
  DriveDevice* device_ = nullptr;            // the handle open now, for the head
  bool haveTable_ = false;
  bool paused_ = false;
  bool stopPending_ = false;  // a stop that may be a pause
  bool moving_ = false;
  std::uint32_t lastFrame_ = 0;
  int playedTrack_ = 0;  // of the last play on this disc; 0 before the first
  PlayerView view_;
};

}  // namespace host
