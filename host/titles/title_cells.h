// The cells of the title box that the platform draws, beside the player's
// own layout. The player draws the box (screen rows 1-9) and writes its
// text window's rows 1, 3 and 4 (the disc wait, then the status), rows 6
// and 7 (key help), the title on row 1 from column ScreenWidth - 21 and the
// contact line on row 2 from column ScreenWidth - 12. The platform draws:
//   the album line   window row 2, from column 1 up to 15 columns before
//                    the screen's right edge (two before the contact line),
//                    in 0x1E;
//   the track line   window row 5, the window's width, in 0x1F;
//   the reason row   window row 5 while the player waits for a disc, the
//                    window's width, in 0x17.
// Each is wiped with spaces in 0x17, the box's own text colour. Rows and
// columns are the window's, 1-based, which are the screen's counted from 0:
// the same numbers serve Vio.
//
// Drawn on the player's own thread only (from the idle hook).
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct TitleCells {
  int row;
  int column;       // the first
  int rightMargin;  // the screen's columns left free at the right
  std::uint8_t attribute;
  std::uint8_t blank;  // the attribute of the spaces that wipe them
  bool operator==(const TitleCells&) const = default;
};

inline constexpr TitleCells kAlbumCells{2, 1, 15, 0x1E, 0x17};
inline constexpr TitleCells kTrackCells{5, 1, 2, 0x1F, 0x17};
inline constexpr TitleCells kReasonCells{5, 1, 2, 0x17, 0x17};

// How many of the cells a screen of that many columns has; 0 when none.
int CellsWidth(const TitleCells& cells, int screenColumns);
// The screen's columns now; 0 without a screen.
int ScreenColumns();

// Shows text, code-page-437 cells, in the cells, cut to their width. What
// an earlier call left on that row beyond the new text, for these cells or
// others on the row, is wiped. Empty text wipes the cells only while the row
// shows theirs: another's text stays. Nothing is written when the row shows
// the text already; what was drawn before the screen was last cleared
// (os2::VideoClears) counts as gone, and is never wiped. Without a screen
// nothing is drawn, and nothing is kept.
void ShowInCells(const TitleCells& cells, const std::string& text);
// The same for a UTF-8 text: its code-page-437 cells (cp437_cells.h) in the
// buffer, and the text itself over them, for a video backend that can show
// any script (os2::VideoBackend::TextOver) across the cells' whole width.
// ShowInCells takes a row's text over away.
void ShowTextInCells(const TitleCells& cells, const std::string& utf8);

}  // namespace host
