// Whole-program runs on the in-memory console, the virtual clock and a
// virtual drive whose requests are recorded on the way.
#pragma once

#include <memory>
#include <string>

#include "host/drive/virtual_drive.h"
#include "tests/doubles/platform.h"

inline constexpr std::uint32_t kFramesPerSecond = 75;

// A disc of n tracks, each this many seconds long, track 1 at 00:02:00.
host::DiscToc DiscOf(int tracks, int secondsEach);

struct Play {
  std::uint32_t start;  // Red Book
  std::uint32_t end;
};

class Scenario : public PlatformTest {
 protected:
  void SetUp() override;
  void Hold(const host::DiscToc& toc);
  // Window-relative row (1-7) of the text window inside the title box.
  std::string WindowRow(int row) const { return ScreenText(2, row + 1, 78); }
  std::string TrackLine() const { return ScreenText(2, 4, 17); }
  std::string TotalTime() const { return ScreenText(26, 4, 17); }
  std::string TrackTime() const { return ScreenText(26, 5, 17); }
  std::string VolumeLine() const { return ScreenText(2, 5, 15); }
  std::vector<Play> Plays() const;
  // Track numbers of the plays that started at a track start, in order.
  std::vector<int> TracksPlayed(const host::DiscToc& toc) const;
  int Stops() const { return drive.Count(0x81, 0x51); }

  std::unique_ptr<host::VirtualDrive> disc;
};

inline std::uint32_t RedBook(std::uint32_t frames) {
  return (frames / 4500) << 16 | (frames / 75 % 60) << 8 | frames % 75;
}
inline std::uint32_t FramesOf(std::uint32_t redBook) {
  return ((redBook >> 16) & 0xFF) * 4500 + ((redBook >> 8) & 0xFF) * 75 + (redBook & 0xFF);
}
