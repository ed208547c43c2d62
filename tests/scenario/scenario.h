// Whole-program runs on the in-memory console, the virtual clock and a
// virtual drive whose requests are recorded on the way.
#pragma once

#include <memory>
#include <string>

#include "host/drive/virtual_drive.h"
#include "os2/red_book.h"
#include "tests/doubles/platform.h"
#include "tests/doubles/screen_layout.h"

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
  std::string TrackLine() const { return TextAt(layout::TrackLine); }
  std::string TotalTime() const { return TextAt(layout::TotalTime); }
  std::string TrackTime() const { return TextAt(layout::TrackTime); }
  std::string VolumeLine() const { return TextAt(layout::Volume); }
  std::string IdentifierLine() const { return TextAt(layout::Identifier); }
  std::string PlaytimeLine() const { return TextAt(layout::Playtime); }
  std::string WaitTitle() const { return TextAt(layout::WaitTitle); }
  std::string WaitMessage() const { return TextAt(layout::WaitMessage); }
  // Cells of the disc wait's bar now on the screen.
  int BarCells() const;
  std::vector<Play> Plays() const;
  // Track numbers of the plays that started at a track start, in order.
  std::vector<int> TracksPlayed(const host::DiscToc& toc) const;
  int Stops() const { return drive.Count(request::Stop); }

  std::unique_ptr<host::VirtualDrive> disc;
};
