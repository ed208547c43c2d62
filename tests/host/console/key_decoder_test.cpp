/*
 * Feeds terminal input bytes to a KeyDecoder and compares the PC keys that come out: a character,
 * a scan code and an Alt flag. Bytes go in through Feed and keys come out one at a time through
 * Next, which returns false when none is ready. An unfinished escape sequence stays pending until
 * more bytes complete it or Timeout gives it up. The tests cover whole sequences, split ones,
 * sequences added at run time and garbage.
 */
#include "host/console/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::KeyDecoder;
using host::PcKey;

std::vector<PcKey> Decode(const std::string& bytes, bool timeout = true) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  // Without this a trailing prefix, such as a lone ESC, would still be held and the loop below
  // would miss its key.
  if (timeout) decoder.Timeout();
  std::vector<PcKey> out;
  PcKey key;
  while (decoder.Next(key)) out.push_back(key);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<PcKey> keys;
};

TEST(KeyDecoder, SequencesBecomePcKeys) {
  // These keys carry no character, so ch is 0 and the scan code alone tells them apart. Alt-Space
  // in the table differs: it keeps ' '.
  const PcKey altX{0, 0x2D, true};
  const PcKey altLeft{0, 0x9B, true};
  const PcKey altRight{0, 0x9D, true};
  // Scan codes are not unique: Up and keypad 8 are both 0x48, and only ch, 0xE0 or '8', separates
  // them. Keypad Enter is the other way round, with '\r' as ch and 0xE0 as the scan code. In
  // xterm's form the number after the semicolon is 1 plus the modifier bits, so both 3 (Alt) and 9
  // (Meta) must set the flag. Literals are split where a digit follows \x1b, as the digit would
  // otherwise join the hex escape.
  const Case cases[] = {
      {"letter", "e", {{'e', 0x12, false}}},
      {"capital", "R", {{'R', 0x13, false}}},
      {"digit", "7", {{'7', 0x08, false}}},
      {"space", " ", {{' ', 0x39, false}}},
      {"Alt-Space", "\x1b ", {{' ', 0x39, true}}},
      {"Alt-X", "\x1bx", {altX}},
      {"Alt-Shift-X", "\x1bX", {altX}},
      {"Up (normal)", "\x1b[A", {{0xE0, 0x48, false}}},
      {"Down (application)", "\x1bOB", {{0xE0, 0x50, false}}},
      {"Right", "\x1b[C", {{0xE0, 0x4D, false}}},
      {"Left", "\x1bOD", {{0xE0, 0x4B, false}}},
      {"Alt-Left xterm", "\x1b[1;3D", {altLeft}},
      {"Alt-Right xterm", "\x1b[1;3C", {altRight}},
      {"Alt-Left ESC-prefixed", "\x1b\x1b[D", {altLeft}},
      {"Alt-Right ESC-prefixed", "\x1b\x1b[C", {altRight}},
      {"Alt-Right ESC-prefixed SS3", "\x1b\x1bOC", {altRight}},
      {"keypad 5", "\x1bOu", {{'5', 0x4C, false}}},
      {"keypad 0", "\x1bOp", {{'0', 0x52, false}}},
      {"lone ESC", "\x1b", {{0x1B, 0x01, false}}},
      {"two ESCs", "\x1b\x1b", {{0x1B, 0x01, false}, {0x1B, 0x01, false}}},
      {"enter", "\r", {{'\r', 0x1C, false}}},
      {"unknown CSI is swallowed", "\x1b[200~a", {{'a', 0x1E, false}}},
      {"F1 Linux console", "\x1b[[A", {{0, 0x3B, false}}},
      {"a run", "0\x1b[C5", {{'0', 0x0B, false}, {0xE0, 0x4D, false}, {'5', 0x06, false}}},
      // Every row of the main keys, and the keys of the cursor block and keypad.
      {"rows",
       "q]a`\\/",
       {{'q', 0x10, false},
        {']', 0x1B, false},
        {'a', 0x1E, false},
        {'`', 0x29, false},
        {'\\', 0x2B, false},
        {'/', 0x35, false}}},
      {"tab, backspace", "\t\x7f", {{'\t', 0x0F, false}, {0x08, 0x0E, false}}},
      {"Home End Insert Delete",
       "\x1b[1~\x1b[4~\x1b[2~\x1b[3~",
       {{0xE0, 0x47, false}, {0xE0, 0x4F, false}, {0xE0, 0x52, false}, {0xE0, 0x53, false}}},
      {"PgUp PgDn, Home End (SS3)",
       "\x1b[5~\x1b[6~\x1bOH\x1bOF",
       {{0xE0, 0x49, false}, {0xE0, 0x51, false}, {0xE0, 0x47, false}, {0xE0, 0x4F, false}}},
      {"Alt-Up Alt-Down", "\x1b[1;3A\x1b[1;9B", {{0, 0x98, true}, {0, 0xA0, true}}},
      {"Alt-1 Alt-9 Alt-0",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {{0, 0x78, true}, {0, 0x80, true}, {0, 0x81, true}}},
      {"F1 F4 (SS3), F5 Linux console", "\x1bOP\x1bOS\x1b[[E", {{0, 0x3B, false}, {0, 0x3E, false}, {0, 0x3F, false}}},
      {"keypad 1-4 6-9",
       "\x1bOq\x1bOr\x1bOs\x1bOt\x1bOv\x1bOw\x1bOx\x1bOy",
       {{'1', 0x4F, false},
        {'2', 0x50, false},
        {'3', 0x51, false},
        {'4', 0x4B, false},
        {'6', 0x4D, false},
        {'7', 0x47, false},
        {'8', 0x48, false},
        {'9', 0x49, false}}},
      {"keypad Enter * + - . /",
       "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo",
       {{'\r', 0xE0, false},
        {'*', 0x37, false},
        {'+', 0x4E, false},
        {'-', 0x4A, false},
        {'.', 0x53, false},
        {'/', 0x35, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, HoldsAPrefixUntilItCompletesOrTimesOut) {
  KeyDecoder decoder;
  PcKey key;
  decoder.Feed("\x1b[1;3");
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.Next(key));
  // The final byte alone completes the held sequence, so the key is ready without a Timeout.
  decoder.Feed("C");
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, (PcKey{0, 0x9D, true}));
  EXPECT_FALSE(decoder.Pending());

  decoder.Feed(0x1B);
  EXPECT_FALSE(decoder.Next(key)) << "a lone ESC waits for the rest of a sequence";
  decoder.Timeout();
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key.ch, 0x1B);
}

TEST(KeyDecoder, TerminfoSequencesAreAdded) {
  KeyDecoder decoder;
  // The table test above decodes this sequence without any addition, so adding a known one again
  // has to be harmless.
  decoder.AddSequence("\x1b[1;3D", PcKey{0, 0x9B, true});
  decoder.AddSequence("\x1b[99~", PcKey{0, 0x9D, true});
  decoder.AddSequence("x", PcKey{0, 0x01, false});  // not an escape sequence: ignored
  // The x right after the sequence must come out as the plain letter; had the entry for "x" been
  // taken, ch would be 0.
  decoder.Feed("\x1b[99~x");
  PcKey key;
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key, (PcKey{0, 0x9D, true}));
  ASSERT_TRUE(decoder.Next(key));
  EXPECT_EQ(key.ch, 'x');
}

TEST(KeyDecoder, EveryByteIsConsumed) {
  // Garbage of every kind ends with nothing held back.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Each sequence start here is cut off by the next ESC, and the input ends on a prefix, so
  // Timeout has something to release.
  bytes += "\x1b[\x1b[1;\x1bO\x1b\x1b\x1b";
  KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Timeout();
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
