// The meta forms of keys a terminal sends with the eighth bit set (xterm's
// default, metaSendsEscape off): the byte alone, or in a UTF-8 locale the
// character U+0080-U+00FF, stands for ESC and the key in its low seven bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console/key_decoder.h"
#include "os2/scan_codes.h"

namespace {

using host::KeyDecoder;
using host::PcKey;

std::vector<PcKey> Decode(const std::string& bytes, bool timeout = true) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  if (timeout) decoder.Timeout();
  std::vector<PcKey> out;
  PcKey key;
  while (decoder.Next(key)) out.push_back(key);
  return out;
}

const PcKey kAltX{0, SCAN_ALT_X, true};
const PcKey kAltLeft{0, SCAN_ALT_LEFT, true};
const PcKey kAltRight{0, SCAN_ALT_RIGHT, true};
PcKey Plain(char c) { return KeyDecoder::PlainKey(static_cast<std::uint8_t>(c)); }
PcKey Byte(unsigned b) { return PcKey{static_cast<std::uint8_t>(b), 0, false}; }

struct Case {
  const char* name;
  std::string bytes;
  std::vector<PcKey> keys;
};

TEST(MetaKeys, TheEighthBitIsAlt) {
  const Case cases[] = {
      {"Alt-x as one byte (a Latin-1 locale)", "\xf8", {kAltX}},
      {"Alt-Shift-X as one byte", "\xd8", {kAltX}},
      {"Alt-x as U+00F8 (a UTF-8 locale)", "\xc3\xb8", {kAltX}},
      {"Alt-Shift-X as U+00D8", "\xc3\x98", {kAltX}},
      {"Alt-Left, its ESC with the eighth bit", "\x9b[D", {kAltLeft}},
      {"Alt-Right, its ESC as U+009B", "\xc2\x9b[C", {kAltRight}},
      {"Alt-Right in SS3 form", "\x9bOC", {kAltRight}},
      {"Alt-x between plain keys", "e\xf8r", {Plain('e'), kAltX, Plain('r')}},
      {"two in a row", "\xf8\xc3\xb8", {kAltX, kAltX}},
      {"Alt-Space keeps its character", "\xa0", {{' ', SCAN_SPACE, true}}},
      // An eighth-bit ESC that no sequence follows is one key, Alt-Esc.
      {"Alt-Esc alone", "\x9b", {{0x1B, SCAN_ESC, true}}},
      {"Alt-Esc, then a plain key", "\x9bx", {{0x1B, SCAN_ESC, true}, Plain('x')}},
      {"Alt-Esc, then Esc", "\x9b\x1b", {{0x1B, SCAN_ESC, true}, Plain('\x1b')}},
      // Alt-[ and Alt-O stand for themselves, never the start of a sequence.
      {"Alt-[ then A is no Up",
       "\xdb"
       "A",
       {{'[', 0x1A, true}, Plain('A')}},
      // Other characters are no meta form: an Arabic letter (lead byte 0xD8,
      // Alt-Shift-X's) or a CJK one is typed as its bytes, never as Alt-X.
      {"U+0638, led by 0xD8", "\xd8\xb8", {Byte(0xD8), Byte(0xB8)}},
      {"U+4E2D", "\xe4\xb8\xad", {Byte(0xE4), Byte(0xB8), Byte(0xAD)}},
      // A lead byte that no continuation follows is a byte of its own.
      {"a lead byte, then a plain key", "\xc3x", {{0, 0x2E, true}, Plain('x')}},
      {"a lead byte alone, once no more came", "\xc3", {{0, 0x2E, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// The rest of a UTF-8 character is waited for as the rest of a sequence is:
// the keys come once it is whole, whichever way it was split.
TEST(MetaKeys, AUtf8CharacterSplitAcrossReadsIsWaitedFor) {
  KeyDecoder decoder;
  decoder.Feed("\xc3");
  PcKey key;
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.Next(key)) << "the rest may still come";
  decoder.Feed("\xb8");
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, kAltX);
  EXPECT_FALSE(decoder.Pending());

  decoder.Feed("\xe4\xb8");
  EXPECT_FALSE(decoder.Next(key));
  decoder.Feed("\xad");
  int bytes = 0;
  while (decoder.Next(key)) {
    EXPECT_NE(key, kAltX);
    ++bytes;
  }
  EXPECT_EQ(bytes, 3);
}

}  // namespace
