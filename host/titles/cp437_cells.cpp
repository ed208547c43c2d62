#include "host/titles/cp437_cells.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/console/cp437.h"
#include "host/image/utf8.h"

namespace host {
namespace {

// Letters code page 437 lacks, by the plain letters that stand for them.
struct StandIn {
  char32_t code;
  // One to three printable ASCII characters, so a single code point can take more than one cell.
  const char* cells;
};
// Searched from the top for an exact match, so the order is free. The code page's own letters are
// tried first, so an entry for a letter the page has would never be reached.
constexpr StandIn kStandIns[] = {
    // Latin-1
    {0xC0, "A"},
    {0xC1, "A"},
    {0xC2, "A"},
    {0xC3, "A"},
    {0xC8, "E"},
    {0xCA, "E"},
    {0xCB, "E"},
    {0xCC, "I"},
    {0xCD, "I"},
    {0xCE, "I"},
    {0xCF, "I"},
    {0xD0, "D"},
    {0xD2, "O"},
    {0xD3, "O"},
    {0xD4, "O"},
    {0xD5, "O"},
    {0xD7, "x"},
    {0xD8, "O"},
    {0xD9, "U"},
    {0xDA, "U"},
    {0xDB, "U"},
    {0xDD, "Y"},
    {0xDE, "Th"},
    {0xE3, "a"},
    {0xF0, "d"},
    {0xF5, "o"},
    {0xF8, "o"},
    {0xFD, "y"},
    {0xFE, "th"},
    {0xA9, "(c)"},
    {0xAE, "(R)"},
    {0xB4, "'"},
    {0xB8, ","},
    {0xB9, "1"},
    {0xB3, "3"},
    {0xBE, "3/4"},
    {0xA6, "|"},
    {0xA8, "\""},
    {0xAF, "-"},
    // Latin Extended-A
    {0x100, "A"},
    {0x101, "a"},
    {0x102, "A"},
    {0x103, "a"},
    {0x104, "A"},
    {0x105, "a"},
    {0x106, "C"},
    {0x107, "c"},
    {0x108, "C"},
    {0x109, "c"},
    {0x10A, "C"},
    {0x10B, "c"},
    {0x10C, "C"},
    {0x10D, "c"},
    {0x10E, "D"},
    {0x10F, "d"},
    {0x110, "D"},
    {0x111, "d"},
    {0x112, "E"},
    {0x113, "e"},
    {0x114, "E"},
    {0x115, "e"},
    {0x116, "E"},
    {0x117, "e"},
    {0x118, "E"},
    {0x119, "e"},
    {0x11A, "E"},
    {0x11B, "e"},
    {0x11C, "G"},
    {0x11D, "g"},
    {0x11E, "G"},
    {0x11F, "g"},
    {0x120, "G"},
    {0x121, "g"},
    {0x122, "G"},
    {0x123, "g"},
    {0x124, "H"},
    {0x125, "h"},
    {0x126, "H"},
    {0x127, "h"},
    {0x128, "I"},
    {0x129, "i"},
    {0x12A, "I"},
    {0x12B, "i"},
    {0x12C, "I"},
    {0x12D, "i"},
    {0x12E, "I"},
    {0x12F, "i"},
    {0x130, "I"},
    {0x131, "i"},
    {0x132, "IJ"},
    {0x133, "ij"},
    {0x134, "J"},
    {0x135, "j"},
    {0x136, "K"},
    {0x137, "k"},
    {0x138, "k"},
    {0x139, "L"},
    {0x13A, "l"},
    {0x13B, "L"},
    {0x13C, "l"},
    {0x13D, "L"},
    {0x13E, "l"},
    {0x13F, "L"},
    {0x140, "l"},
    {0x141, "L"},
    {0x142, "l"},
    {0x143, "N"},
    {0x144, "n"},
    {0x145, "N"},
    {0x146, "n"},
    {0x147, "N"},
    {0x148, "n"},
    {0x149, "n"},
    {0x14A, "N"},
    {0x14B, "n"},
    {0x14C, "O"},
    {0x14D, "o"},
    {0x14E, "O"},
    {0x14F, "o"},
    {0x150, "O"},
    {0x151, "o"},
    {0x152, "OE"},
    {0x153, "oe"},
    {0x154, "R"},
    {0x155, "r"},
    {0x156, "R"},
    {0x157, "r"},
    {0x158, "R"},
    {0x159, "r"},
    {0x15A, "S"},
    {0x15B, "s"},
    {0x15C, "S"},
    {0x15D, "s"},
    {0x15E, "S"},
    {0x15F, "s"},
    {0x160, "S"},
    {0x161, "s"},
    {0x162, "T"},
    {0x163, "t"},
    {0x164, "T"},
    {0x165, "t"},
    {0x166, "T"},
    {0x167, "t"},
    {0x168, "U"},
    {0x169, "u"},
    {0x16A, "U"},
    {0x16B, "u"},
    {0x16C, "U"},
    {0x16D, "u"},
    {0x16E, "U"},
    {0x16F, "u"},
    {0x170, "U"},
    {0x171, "u"},
    {0x172, "U"},
    {0x173, "u"},
    {0x174, "W"},
    {0x175, "w"},
    {0x176, "Y"},
    {0x177, "y"},
    {0x178, "Y"},
    {0x179, "Z"},
    {0x17A, "z"},
    {0x17B, "Z"},
    {0x17C, "z"},
    {0x17D, "Z"},
    {0x17E, "z"},
    {0x17F, "s"},
    // Latin Extended-B, the Romanian letters
    {0x218, "S"},
    {0x219, "s"},
    {0x21A, "T"},
    {0x21B, "t"},
    // Punctuation
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2015, "-"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, ","},
    {0x201B, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x2026, "..."},
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2039, "<"},
    {0x203A, ">"},
    {0x20AC, "EUR"},
    {0x2122, "TM"},
    {0x2212, "-"},
};

// Unicode to code page 437, made once from the code page's own table. The
// symbols of 0x01-0x1F and 0x7F are left out: they are not letters, and
// terminals show those cells in odd ways.
struct Reverse {
  // Pairs of code point and byte, sorted by code point. Sorting moves a pair away from its byte's
  // index, so each carries its byte along.
  std::array<std::pair<char32_t, unsigned char>, 128> upper{};
  Reverse() {
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      upper[static_cast<std::size_t>(byte - 0x80)] = {Cp437ToUnicode(static_cast<unsigned char>(byte)),
                                                      static_cast<unsigned char>(byte)};
    }
    std::sort(upper.begin(), upper.end());
  }
};

// Whole Unicode blocks of combining marks. A mark is dropped, not joined to the letter before it:
// "e" followed by 0x301 gives a plain "e", not the cell of é.
bool IsCombining(char32_t code) {
  return (code >= 0x300 && code <= 0x36F) || (code >= 0x1AB0 && code <= 0x1AFF) || (code >= 0x1DC0 && code <= 0x1DFF) ||
         (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE20 && code <= 0xFE2F);
}

// The second range ends before 0xA0, so a no-break space is not dropped here and goes on to the
// tables.
bool IsInvisible(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xAD || code == 0x200B || code == 0x200C ||
         code == 0x200D || code == 0x2060 || code == 0xFEFF || (code >= 0xFE00 && code <= 0xFE0F);
}

}  // namespace

std::string Cp437Cells(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  // Must come before the lookups, or these codes would fall through to the "?" at the end.
  if (IsCombining(code) || IsInvisible(code)) return {};
  static const Reverse reverse;
  // Pairs compare by code point, then by byte, so searching with byte 0 lands on the code's first
  // pair. For é (0xE9) that is the pair with byte 0x82. A code the page lacks lands on the next
  // higher one or on the end, hence both tests below.
  const auto found =
      std::lower_bound(reverse.upper.begin(), reverse.upper.end(), std::make_pair(code, static_cast<unsigned char>(0)));
  if (found != reverse.upper.end() && found->first == code) return std::string(1, static_cast<char>(found->second));
  for (const StandIn& s : kStandIns) {
    if (s.code == code) return s.cells;
  }
  if (code >= 0x2000 && code <= 0x200A) return " ";  // the typographic spaces
  return "?";
}

std::string TextToCells(std::string_view utf8, int width) {
  std::string cells;
  // Also keeps a negative width from turning into a huge size_t.
  if (width <= 0) return cells;
  const auto limit = static_cast<std::size_t>(width);
  std::size_t pos = 0;
  while (pos < utf8.size() && cells.size() < limit) {
    char32_t code = 0;
    // NextCodePoint is what moves pos on. An empty letter adds nothing to the count, so a
    // combining mark costs no width.
    const std::string letter = NextCodePoint(utf8, pos, code) ? Cp437Cells(code) : std::string("?");
    // A stand-in of several letters is kept whole or left out.
    if (cells.size() + letter.size() > limit) break;
    // The break above ends the text for good: with width 4, "abcœd" gives "abc", since "oe" would
    // make five, and the "d" is not pulled forward into the free cell.
    cells += letter;
  }
  return cells;
}

}  // namespace host
