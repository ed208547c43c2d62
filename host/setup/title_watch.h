// Learns what is playing. It wraps a drive and follows the player's requests
// on the player's own thread, drawing nothing itself: once a disc's table
// has been read (the disc query, then a query for each track) it hands the
// disc, with the titles the disc carries, to the title line; each play names
// the track; an eject, a failed open or a disc query that finds none (or
// finds another disc) tells it the disc went. The title line draws from the
// platform's idle hook.
#pragma once

#include <memory>
#include <vector>

#include "host/drive/drive.h"
#include "host/titles/title_line.h"

namespace host {

class TitleWatch : public Drive {
 public:
  TitleWatch(std::unique_ptr<Drive> inner, TitleLine& line);
  TitleWatch(Drive& inner, TitleLine& line);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_.DiscNotes(); }

  // Called by the handles with each answer.
  void Disc(APIRET rc, const DiscSummary& disc);
  void Track(APIRET rc, std::uint8_t track, const TrackSummary& answer);
  void Playing(std::uint32_t from);
  void Gone();

 private:
  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  TitleLine& line_;
  DiscSummary disc_;
  std::vector<std::uint32_t> starts_;  // by track, from the first; 0 until asked
  bool shown_ = false;                 // the disc's table was handed on
};

}  // namespace host
