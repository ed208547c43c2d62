#include "tests/scenario/scenario.h"

#include <cstring>

host::DiscToc DiscOf(int tracks, int secondsEach) {
  host::DiscToc toc;
  std::uint32_t at = 150;
  for (int i = 0; i < tracks; ++i) {
    toc.tracks.push_back({at, 0});
    at += static_cast<std::uint32_t>(secondsEach) * kFramesPerSecond;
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

std::vector<Play> Scenario::Plays() const {
  std::vector<Play> plays;
  for (const DriveRequest& r : drive.requests) {
    if (r.category != 0x81 || r.function != 0x50) continue;
    Play p{};
    std::memcpy(&p.start, r.params.data() + 5, 4);
    std::memcpy(&p.end, r.params.data() + 9, 4);
    plays.push_back(p);
  }
  return plays;
}

std::vector<int> Scenario::TracksPlayed(const host::DiscToc& toc) const {
  std::vector<int> tracks;
  for (const Play& p : Plays()) {
    for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
      if (FramesOf(p.start) == toc.tracks[i].start) tracks.push_back(static_cast<int>(i + 1));
    }
  }
  return tracks;
}
