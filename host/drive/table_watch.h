// Learns the disc's table from the player's own requests, once for every
// watcher: it wraps a drive and follows the answers on the player's thread,
// asking nothing itself. The table is known once the disc query and then a
// query for each of its tracks have been answered; it is gone at an eject,
// a failed open, a disc query that finds no audio disc (or another disc), or
// a status that finds no disc. Those who show what plays (the title line,
// the desktop's bus, the options that print an identifier) read it here and
// are told when it is read and when it has gone, so they cannot disagree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/titles/disc_key.h"

namespace host {

class TableWatch;

// Told on the player's thread, in the order they listen.
class TableListener {
 public:
  virtual ~TableListener() = default;
  virtual void TableRead(const TableWatch& table) = 0;
  virtual void TableGone() = 0;
};

class TableWatch : public Drive {
 public:
  explicit TableWatch(std::unique_ptr<Drive> inner);
  explicit TableWatch(Drive& inner);  // a drive that stays the caller's

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_.DiscNotes(); }

  // A listener stays the caller's and must outlive the watch's use.
  void Listen(TableListener* listener) { listeners_.push_back(listener); }

  // The table, by track number: identifier, first track, starts, lead-out,
  // whether the last track is data. Nothing until it is known.
  const std::optional<DiscKey>& Key() const { return key_; }
  // The number of the track that holds an absolute frame (the first track's
  // before it); 0 with no table.
  int TrackAt(std::uint32_t frame) const;
  // Where a track (by number) starts, and where the next starts (the
  // lead-out after the last); 0 for a track the table does not hold.
  std::uint32_t StartOf(int track) const;
  std::uint32_t EndOf(int track) const;

  // Called by its handles with each answer.
  void Disc(APIRET rc, const DiscSummary& disc);
  void Track(APIRET rc, std::uint8_t track, const TrackSummary& answer);
  void Status(APIRET rc, const DriveStatus& status);
  void Gone();

 private:
  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  std::vector<TableListener*> listeners_;
  DiscSummary disc_;
  std::vector<std::uint32_t> starts_;  // by track, from the first; 0 until asked
  std::optional<DiscKey> key_;
};

// The CDDB identifier of a table: track starts and lead-out in absolute frames.
std::uint32_t CddbIdOfTable(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut);

}  // namespace host
