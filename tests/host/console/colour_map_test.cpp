#include "host/console/colour_map.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using host::CellStyle;
using host::ColourMode;
using host::CursesColour;
using host::PairColours;
using host::PairsToDefine;
using host::StyleFor;

// curses colour numbers, as <curses.h> has them.
enum Curses { kBlack, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite };

TEST(ColourMap, PcColoursInCursesOrder) {
  const int expected[16] = {kBlack,   kBlue,        kGreen,      kCyan,     kRed,       kMagenta,
                            kYellow,  kWhite,       kBlack + 8,  kBlue + 8, kGreen + 8, kCyan + 8,
                            kRed + 8, kMagenta + 8, kYellow + 8, kWhite + 8};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(CursesColour(pc), expected[pc]) << "PC colour " << pc;
}

TEST(ColourMap, ModeFromTheTerminalsColoursAndPairs) {
  const struct {
    int colours;
    int pairs;
    ColourMode mode;
  } cases[] = {
      {0, 0, ColourMode::Mono},          {8, 63, ColourMode::Mono},    {8, 64, ColourMode::Eight},
      {16, 64, ColourMode::Eight},       {16, 127, ColourMode::Eight}, {16, 128, ColourMode::Sixteen},
      {256, 32767, ColourMode::Sixteen}, {256, 64, ColourMode::Eight}, {88, 7744, ColourMode::Sixteen},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::ColourModeFor(c.colours, c.pairs), c.mode) << c.colours << " colours, " << c.pairs << " pairs";
}

TEST(ColourMap, StylesOfTheAttributes) {
  const struct {
    std::uint8_t attr;
    ColourMode mode;
    CellStyle style;
  } cases[] = {
      // Light grey on black is curses' own pair 0; black on black has its place.
      {0x07, ColourMode::Sixteen, {0, false}},
      {0x00, ColourMode::Sixteen, {7 * 8, false}},
      {0x07, ColourMode::Eight, {0, false}},
      {0x00, ColourMode::Eight, {7 * 8, false}},
      // Bright foregrounds: their own pairs with sixteen colours, bold with eight.
      {0x1F, ColourMode::Sixteen, {15 * 8 + 1, false}},
      {0x1F, ColourMode::Eight, {7 * 8 + 1, true}},
      {0x08, ColourMode::Sixteen, {8 * 8, false}},
      {0x08, ColourMode::Eight, {7 * 8, true}},
      {0x0F, ColourMode::Eight, {0, true}},
      {0x1E, ColourMode::Eight, {6 * 8 + 1, true}},
      {0x17, ColourMode::Eight, {7 * 8 + 1, false}},
      // The blink bit of the background is not shown.
      {0x9F, ColourMode::Sixteen, {15 * 8 + 1, false}},
      {0xF0, ColourMode::Eight, {0 * 8 + 7, false}},
      // Without colour only brightness shows, as bold.
      {0x1F, ColourMode::Mono, {0, true}},
      {0x17, ColourMode::Mono, {0, false}},
      {0x70, ColourMode::Mono, {0, false}},
  };
  for (const auto& c : cases) {
    const CellStyle style = StyleFor(c.attr, c.mode);
    EXPECT_EQ(style.pair, c.style.pair) << std::hex << int(c.attr) << " mode " << int(c.mode);
    EXPECT_EQ(style.bold, c.style.bold) << std::hex << int(c.attr) << " mode " << int(c.mode);
  }
}

// Every attribute is drawn in its own colours: the pair it gets is set up
// with its foreground and background (pair 0 being light grey on black).
TEST(ColourMap, EveryAttributesPairHasItsColours) {
  for (ColourMode mode : {ColourMode::Eight, ColourMode::Sixteen}) {
    std::map<int, PairColours> defined;
    for (const PairColours& p : PairsToDefine(mode)) {
      EXPECT_NE(p.pair, 0) << "pair 0 cannot be set";
      EXPECT_TRUE(defined.emplace(p.pair, p).second) << "pair " << p.pair << " set twice";
    }
    const int foregrounds = mode == ColourMode::Sixteen ? 16 : 8;
    EXPECT_EQ(defined.size(), static_cast<std::size_t>(foregrounds * 8 - 1));
    const int pairs = mode == ColourMode::Sixteen ? 128 : 64;
    for (int attr = 0; attr < 256; ++attr) {
      const CellStyle style = StyleFor(static_cast<std::uint8_t>(attr), mode);
      const int fg = mode == ColourMode::Sixteen ? attr & 0x0F : attr & 0x07;
      const int bg = (attr >> 4) & 0x07;
      ASSERT_GE(style.pair, 0);
      ASSERT_LT(style.pair, pairs);
      PairColours shown{0, kWhite, kBlack};
      if (style.pair != 0) {
        ASSERT_TRUE(defined.count(style.pair)) << "attribute " << attr << ": pair " << style.pair << " never set";
        shown = defined[style.pair];
      }
      EXPECT_EQ(shown.foreground, CursesColour(fg)) << "attribute " << std::hex << attr;
      EXPECT_EQ(shown.background, CursesColour(bg)) << "attribute " << std::hex << attr;
    }
  }
  EXPECT_TRUE(PairsToDefine(ColourMode::Mono).empty());
}

TEST(ColourMap, PairsOfTheScreensColours) {
  // Yellow on blue (the identifier line) and bright white on blue (the
  // status block) as curses sees them.
  const auto pairs = PairsToDefine(ColourMode::Sixteen);
  auto find = [&](int pair) {
    for (const PairColours& p : pairs)
      if (p.pair == pair) return p;
    return PairColours{-1, -1, -1};
  };
  EXPECT_EQ(find(StyleFor(0x1E, ColourMode::Sixteen).pair), (PairColours{14 * 8 + 1, kYellow + 8, kBlue}));
  EXPECT_EQ(find(StyleFor(0x1F, ColourMode::Sixteen).pair), (PairColours{15 * 8 + 1, kWhite + 8, kBlue}));
  EXPECT_EQ(find(StyleFor(0x00, ColourMode::Sixteen).pair), (PairColours{7 * 8, kBlack, kBlack}));
  EXPECT_EQ(find(StyleFor(0x4F, ColourMode::Sixteen).pair), (PairColours{15 * 8 + 4, kWhite + 8, kRed}));
}

}  // namespace
