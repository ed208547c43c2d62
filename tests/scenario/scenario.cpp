/*
 * Builds discs for the scenarios, starts each one with an empty drive and turns the recorded drive
 * requests back into plays and track numbers.
 */
#include "tests/scenario/scenario.h"

#include <algorithm>

#include "os2/little_endian.h"

host::DiscToc DiscOf(int tracks, int secondsEach) {
  host::DiscToc toc;
  // With ten-second tracks, track 1 starts at frame 150, track 2 at 900, and the lead-out of a
  // two-track disc is 1650.
  std::uint32_t at = LEAD_IN_FRAMES;
  for (int i = 0; i < tracks; ++i) {
    toc.tracks.push_back({at, 0});
    at += static_cast<std::uint32_t>(secondsEach) * FRAMES_PER_SECOND;
  }
  toc.leadOut = at;
  return toc;
}

void Scenario::SetUp() {
  PlatformTest::SetUp();
  disc = host::VirtualDrive::Holding(host::DiscToc{});
  disc->Remove();
  drive.SetInner(disc.get());
}

void Scenario::Hold(const host::DiscToc& toc) { disc->Insert(toc); }

int Scenario::BarCells() const {
  const std::string row = TextAt(layout::WaitBar);
  return static_cast<int>(std::count(row.begin(), row.end(), '\xFE'));
}

std::vector<Play> Scenario::Plays() const {
  std::vector<Play> plays;
  for (const DriveRequest& r : drive.requests) {
    if (!r.Is(request::Play)) continue;
    plays.push_back(Play{Le32(r.params.data() + CDROM_PARAM_START), Le32(r.params.data() + CDROM_PARAM_END)});
  }
  return plays;
}

std::vector<int> Scenario::TracksPlayed(const host::DiscToc& toc) const {
  std::vector<int> tracks;
  for (const Play& p : Plays()) {
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
      // Only an exact match counts: a play that starts inside a track adds no number, though Plays
      // still lists it.
      if (FramesOfRedBook(p.start) == toc.tracks[i].start) tracks.push_back(static_cast<int>(i + 1));
    }
  }
  return tracks;
}
