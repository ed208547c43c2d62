// PC text attributes in a curses terminal's colours: which colour pair and
// whether bold each attribute is drawn with, and the pairs to set up first.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// What the terminal can show of the sixteen PC colours.
enum class ColourMode {
  Mono,     // no colour: bright foregrounds as bold
  Eight,    // eight colours: bright foregrounds as bold
  Sixteen,  // sixteen or more: bright foregrounds in curses colours 8-15
};

// The mode for a terminal with this many colours and colour pairs (0 and 0
// when it has no colour).
ColourMode ColourModeFor(int colours, int pairs);

// The curses colour number of a PC colour (0-15). The PC orders the three
// colour bits blue, green, red from the lowest; curses red, green, blue.
int CursesColour(int pcColour);

struct CellStyle {
  int pair = 0;
  bool bold = false;
  bool operator==(const CellStyle&) const = default;
};

// How a cell with this PC attribute (background in the high nibble, its
// blink bit ignored) is drawn.
CellStyle StyleFor(std::uint8_t attribute, ColourMode mode);

struct PairColours {
  int pair = 0;
  int foreground = 0;  // curses colour numbers
  int background = 0;
  bool operator==(const PairColours&) const = default;
};

// Every pair StyleFor can return, with its curses colours, pair 0 left out:
// curses fixes it as light grey on black.
std::vector<PairColours> PairsToDefine(ColourMode mode);

}  // namespace host
