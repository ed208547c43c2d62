// Shows what is playing. It wraps a drive and follows the player's requests
// on the player's own thread: once a disc's table has been read (the disc
// query, then a query for each track) it hands the disc, with the titles
// the disc carries, to the title line; each play names the track; a disc
// query that finds none wipes the lines; every request lets a CDDB answer
// that has come in be drawn.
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

  // Called by the handles.
  void Disc(APIRET rc, const DiscSummary& disc);
  void Track(APIRET rc, std::uint8_t track, const TrackSummary& answer);
  void Playing(std::uint32_t from);
  void Poll() { line_.Poll(); }

 private:
  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  TitleLine& line_;
  DiscSummary disc_;
  std::vector<std::uint32_t> starts_;  // by track, from the first; 0 until asked
  bool shown_ = false;                 // the disc's table was handed on
};

// The CDDB identifier of a disc: track starts and lead-out in absolute frames.
std::uint32_t CddbDiscId(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut);

}  // namespace host
