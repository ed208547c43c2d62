// Turns the bytes a terminal sends into PC key events: a character code, a
// scan code and whether Alt was held. Knows the common xterm, tmux/screen
// and Linux-console sequences and takes more (from terminfo) at run time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

struct PcKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool alt = false;
  bool operator==(const PcKey&) const = default;
};

class KeyDecoder {
 public:
  KeyDecoder();

  // Adds or replaces the key an escape sequence stands for.
  void AddSequence(const std::string& sequence, PcKey key);

  void Feed(std::uint8_t byte);
  void Feed(const std::string& bytes);
  // True while the buffered bytes could still become a longer sequence.
  bool Pending() const { return !buffer_.empty(); }
  // No more bytes came in time: the buffered ones stand for themselves (a
  // lone ESC is the Esc key).
  void Timeout();
  bool Next(PcKey& key);

  // The PC key of a single byte typed on the main keys.
  static PcKey PlainKey(std::uint8_t byte);

 private:
  struct Sequence {
    std::string bytes;
    PcKey key;
  };
  void Decode(bool timedOut);
  // Length of a complete CSI/SS3 sequence at the start of s, 0 while it is
  // incomplete, -1 when s does not start one.
  static int ControlSequenceLength(const std::string& s);
  // For s starting with a byte above 0x7F: how many bytes make its meta
  // form (1 a byte of its own, 2 a UTF-8 character of U+0080-U+00FF), 0
  // while the rest of a UTF-8 character may still come, -1 for a whole
  // UTF-8 character of another range.
  static int MetaLength(const std::string& s, bool timedOut);

  std::vector<Sequence> sequences_;
  std::string buffer_;
  std::deque<PcKey> ready_;
};

}  // namespace host
