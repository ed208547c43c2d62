/*
 * Turns a PC attribute byte into a curses colour pair and a bold flag. The mode comes first, from
 * the terminal's colour and pair counts, and the same mode must reach both later steps, as pair
 * numbers depend on it. PairsToDefine gets its numbers from StyleFor, so the pairs set up match
 * those drawn with.
 */
#include "host/console/colour_map.h"

namespace host {
namespace {

constexpr int kLightGrey = 7;
constexpr int kBright = 8;
constexpr int kBackgrounds = 8;
// The pair curses keeps for light grey on black; black on black, which
// would have it, takes that one's place instead.
constexpr int kLightGreyOnBlack = kLightGrey * kBackgrounds;

int Foregrounds(ColourMode mode) { return mode == ColourMode::Sixteen ? 16 : 8; }

}  // namespace

ColourMode ColourModeFor(int colours, int pairs) {
  const int sixteenPairs = 16 * kBackgrounds;
  const int eightPairs = 8 * kBackgrounds;
  // Both counts must suffice: 256 colours with only 64 pairs still gives Eight.
  if (colours >= 16 && pairs >= sixteenPairs) return ColourMode::Sixteen;
  if (colours >= 8 && pairs >= eightPairs) return ColourMode::Eight;
  return ColourMode::Mono;
}

// Swaps bits 0 and 2 and keeps the others: 6 (red and green) becomes 3.
int CursesColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

CellStyle StyleFor(std::uint8_t attribute, ColourMode mode) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool bright = (fg & kBright) != 0;
  if (mode == ColourMode::Mono) return CellStyle{0, bright};
  // 0x1E is foreground 14 on background 1: pair 14 * 8 + 1 = 113 with sixteen colours, 6 * 8 + 1 =
  // 49 and bold with eight.
  int pair = (mode == ColourMode::Sixteen ? fg : fg & kLightGrey) * kBackgrounds + bg;
  if (pair == kLightGreyOnBlack)
    pair = 0;
  else if (pair == 0)
    pair = kLightGreyOnBlack;
  return CellStyle{pair, mode == ColourMode::Eight && bright};
}

std::vector<PairColours> PairsToDefine(ColourMode mode) {
  std::vector<PairColours> pairs;
  if (mode == ColourMode::Mono) return pairs;
  for (int fg = 0; fg < Foregrounds(mode); ++fg) {
    for (int bg = 0; bg < kBackgrounds; ++bg) {
      const CellStyle style = StyleFor(static_cast<std::uint8_t>(bg << 4 | fg), mode);
      if (style.pair != 0) pairs.push_back(PairColours{style.pair, CursesColour(fg), CursesColour(bg)});
    }
  }
  return pairs;
}

}  // namespace host
