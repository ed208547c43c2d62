// Where the player draws what on an 80-column screen, in absolute 1-based
// cells: the places the tests read, each named once.
#pragma once

#include <cstdint>
#include <string>

#include "tests/doubles/memory_console.h"

struct ScreenPlace {
  int column;
  int row;
  int length;
};

namespace layout {
// The title box.
inline constexpr ScreenPlace Title{60, 2, 19};
inline constexpr ScreenPlace Contact{69, 3, 10};
// The disc wait: its title, the bar, the message under it; at its end the
// wait blanks the first 40 cells of the title's row.
inline constexpr ScreenPlace WaitTitle{2, 2, 35};
inline constexpr ScreenPlace WaitBar{2, 4, 78};
inline constexpr ScreenPlace WaitMessage{2, 5, 22};
inline constexpr ScreenPlace WaitTitleBlanked{2, 2, 40};
// The disc information drawn when the wait ends on a disc.
inline constexpr ScreenPlace Identifier{2, 2, 20};
inline constexpr ScreenPlace Playtime{26, 2, 17};
inline constexpr ScreenPlace KeyHelpFirst{2, 7, 72};
inline constexpr ScreenPlace KeyHelpSecond{2, 8, 60};
// The status block.
inline constexpr ScreenPlace TrackLine{2, 4, 17};
inline constexpr ScreenPlace TotalTime{26, 4, 17};
inline constexpr ScreenPlace TrackTime{26, 5, 17};
inline constexpr ScreenPlace Volume{2, 5, 15};
}  // namespace layout

inline std::string TextAt(ScreenPlace p) { return ScreenText(p.column, p.row, p.length); }
// The text and one cell more: a line that came out longer than it should.
inline std::string TextAndOneMore(ScreenPlace p) { return ScreenText(p.column, p.row, p.length + 1); }
// The attribute of one cell of the place, its first by default.
inline std::uint8_t AttrAt(ScreenPlace p, int cell = 0) { return ScreenAttr(p.column + cell, p.row); }
inline std::uint8_t LastAttrAt(ScreenPlace p) { return AttrAt(p, p.length - 1); }
