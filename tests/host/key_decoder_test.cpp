/*
 * Checks how raw terminal bytes turn into PC keys, written as a character (0 or 0xE0 for keys
 * without one), a scan code and an Alt flag. Bytes go in through Feed and keys come out through
 * Next until it returns false. An unfinished escape sequence stays in the decoder until more bytes
 * complete it or Timeout ends the wait, so the tests cover both ways out.
 */
#include "host/console/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::KeyDecoder;
using host::PcKey;

// Timeout runs before the keys are drained, so a sequence cut short at the end, such as a lone
// ESC, still comes out as keys.
std::vector<PcKey> Decode(const std::string& bytes, bool timeout = true) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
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
  // Alt-X and Alt-Shift-X share this value: the character is 0, so no letter case is left to tell
  // them apart.
  const PcKey altX{0, 0x2D, true};
  const PcKey altLeft{0, 0x9B, true};
  const PcKey altRight{0, 0x9D, true};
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
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, HoldsAPrefixUntilItCompletesOrTimesOut) {
  KeyDecoder decoder;
  PcKey key;
  decoder.Feed("\x1b[1;3");
  // Without a Timeout these bytes can still grow into Alt-Right, which the final C completes.
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.Next(key));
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
  decoder.AddSequence("\x1b[1;3D", PcKey{0, 0x9B, true});
  decoder.AddSequence("\x1b[99~", PcKey{0, 0x9D, true});
  decoder.AddSequence("x", PcKey{0, 0x01, false});  // not an escape sequence: ignored
  // Both keys come from one Feed: the added sequence ends at its ~, and the x after it must still
  // read as a plain letter.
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
  bytes += "\x1b[\x1b[1;\x1bO\x1b\x1b\x1b";
  KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Timeout();
  // The decoded keys are left unread, so Pending must speak of undecoded bytes and not of keys
  // waiting in Next.
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
