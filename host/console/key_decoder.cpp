#include "host/console/key_decoder.h"

#include <algorithm>
#include <cctype>

#include "os2/scan_codes.h"

namespace host {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Bounds both the table's entries and the buffer: an unknown sequence still unfinished beyond this
// many bytes is dropped, so endless input cannot pile up.
constexpr std::size_t kLongestSequence = 32;

// PC scan codes of the main keys by ASCII character (US layout).
std::uint8_t ScanOf(std::uint8_t c) {
  // A key's scan code is its row's first code plus its place in the row, so these strings must
  // keep the keyboard's order, and each shifted string must line up with its plain one: 'e' and
  // 'E' are both SCAN_TOP_ROW + 2.
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const std::uint8_t firsts[] = {SCAN_DIGIT_ROW, SCAN_TOP_ROW, SCAN_HOME_ROW, SCAN_BOTTOM_ROW};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      if (rows[r][i] == c || shifted[r][i] == c) return static_cast<std::uint8_t>(firsts[r] + i);
    }
  }
  switch (c) {
    case ' ':
      return SCAN_SPACE;
    case '\r':
    case '\n':
      return SCAN_ENTER;
    case '\t':
      return SCAN_TAB;
    case 0x08:
    case 0x7F:
      return SCAN_BACKSPACE;
    case kEsc:
      return SCAN_ESC;
    default:
      break;
  }
  // Codes 8, 9, 10 and 13 never get here, as the switch gives them the scan codes of Backspace,
  // Tab and Enter. Code 3 becomes 'c' and takes that key's scan code.
  if (c >= 1 && c <= 26) return ScanOf(static_cast<std::uint8_t>('a' + c - 1));  // Ctrl-letter
  return 0;
}

PcKey Ext(std::uint8_t scan) { return PcKey{0, scan, false}; }
PcKey Cursor(std::uint8_t scan) { return PcKey{EXTENDED_KEY_PREFIX, scan, false}; }
PcKey AltExt(std::uint8_t scan) { return PcKey{0, scan, true}; }

// The Alt form of a key: letters, digits and most keys become 0 and an Alt
// scan code, as on a PC keyboard; Space keeps its character.
PcKey WithAlt(PcKey key) {
  key.alt = true;
  if (key.ch == ' ') return key;
  if (key.ch == EXTENDED_KEY_PREFIX || key.ch == 0) {
    // Only the arrows have Alt codes of their own here; function keys, Home, End and the like keep
    // their scan code and just lose the prefix.
    switch (key.scan) {
      case SCAN_LEFT:
        return AltExt(SCAN_ALT_LEFT);
      case SCAN_RIGHT:
        return AltExt(SCAN_ALT_RIGHT);
      case SCAN_UP:
        return AltExt(SCAN_ALT_UP);
      case SCAN_DOWN:
        return AltExt(SCAN_ALT_DOWN);
      default:
        return AltExt(key.scan);
    }
  }
  // '3' gives SCAN_ALT_1 + 2. Zero is handled apart because its character comes before '1', while
  // its key comes after '9'.
  if (key.ch >= '1' && key.ch <= '9') return AltExt(static_cast<std::uint8_t>(SCAN_ALT_1 + key.ch - '1'));
  if (key.ch == '0') return AltExt(SCAN_ALT_0);
  if (std::isalpha(key.ch) != 0) return AltExt(key.scan);
  // Punctuation, Enter and control characters keep their character and scan code, with only the
  // Alt flag added.
  return key;
}

// How many bytes the UTF-8 character that starts with lead has; 0 for a
// byte that starts none.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

PcKey KeyDecoder::PlainKey(std::uint8_t byte) {
  // Both bytes are changed before the lookup, so Enter always carries '\r' and Backspace 0x08,
  // whichever byte the terminal sends.
  if (byte == '\n') byte = '\r';
  if (byte == 0x7F) byte = 0x08;
  return PcKey{byte, ScanOf(byte), false};
}

KeyDecoder::KeyDecoder() {
  const struct {
    const char* final;
    std::uint8_t scan;
  } cursor[] = {{"A", SCAN_UP},   {"B", SCAN_DOWN}, {"C", SCAN_RIGHT},
                {"D", SCAN_LEFT}, {"H", SCAN_HOME}, {"F", SCAN_END}};
  for (const auto& c : cursor) {
    AddSequence(std::string("\x1b[") + c.final, Cursor(c.scan));
    AddSequence(std::string("\x1bO") + c.final, Cursor(c.scan));
    // xterm's modifier forms: 3 Alt, 9 Meta.
    AddSequence(std::string("\x1b[1;3") + c.final, WithAlt(Cursor(c.scan)));
    AddSequence(std::string("\x1b[1;9") + c.final, WithAlt(Cursor(c.scan)));
  }
  const struct {
    const char* seq;
    std::uint8_t scan;
  } tilde[] = {{"\x1b[1~", SCAN_HOME},    {"\x1b[2~", SCAN_INSERT},    {"\x1b[3~", SCAN_DELETE}, {"\x1b[4~", SCAN_END},
               {"\x1b[5~", SCAN_PAGE_UP}, {"\x1b[6~", SCAN_PAGE_DOWN}, {"\x1b[7~", SCAN_HOME},   {"\x1b[8~", SCAN_END}};
  for (const auto& t : tilde) AddSequence(t.seq, Cursor(t.scan));
  // Function keys F1-F4 (xterm SS3 and the Linux console's own).
  const char* f14[] = {"P", "Q", "R", "S"};
  const char* linuxF[] = {"[A", "[B", "[C", "[D", "[E"};
  for (int i = 0; i < 4; ++i) AddSequence(std::string("\x1bO") + f14[i], Ext(static_cast<std::uint8_t>(SCAN_F1 + i)));
  for (int i = 0; i < 5; ++i)
    AddSequence(std::string("\x1b[") + linuxF[i], Ext(static_cast<std::uint8_t>(SCAN_F1 + i)));
  // The keypad in application mode: digits with the keypad's scan codes.
  const std::uint8_t padScan[10] = {SCAN_INSERT, SCAN_END,   SCAN_DOWN, SCAN_PAGE_DOWN, SCAN_LEFT,
                                    SCAN_PAD_5,  SCAN_RIGHT, SCAN_HOME, SCAN_UP,        SCAN_PAGE_UP};
  // ESC O w is d = 7: the character '7' with the scan code of Home. The character is what tells it
  // from the cursor key, which carries the extended prefix.
  for (int d = 0; d < 10; ++d) {
    AddSequence(std::string("\x1bO") + static_cast<char>('p' + d),
                PcKey{static_cast<std::uint8_t>('0' + d), padScan[d], false});
  }
  AddSequence("\x1bOM", PcKey{'\r', SCAN_PAD_ENTER, false});
  AddSequence("\x1bOj", PcKey{'*', SCAN_PAD_STAR, false});
  AddSequence("\x1bOk", PcKey{'+', SCAN_PAD_PLUS, false});
  AddSequence("\x1bOm", PcKey{'-', SCAN_PAD_MINUS, false});
  AddSequence("\x1bOn", PcKey{'.', SCAN_DELETE, false});
  AddSequence("\x1bOo", PcKey{'/', SCAN_PAD_SLASH, false});
}

void KeyDecoder::AddSequence(const std::string& sequence, PcKey key) {
  // The + 1 leaves room for the extra ESC of the Alt form below. Anything too long, too short or
  // not starting with ESC is ignored without notice.
  if (sequence.size() < 2 || sequence.size() + 1 > kLongestSequence || static_cast<std::uint8_t>(sequence[0]) != kEsc)
    return;
  // Each sequence also stands for its key with Alt after one more ESC.
  const Sequence forms[2] = {{sequence, key}, {"\x1b" + sequence, WithAlt(key)}};
  // Replacing in place keeps each byte string in the table once, so a later definition wins over a
  // built-in one, for the Alt form too.
  for (const Sequence& form : forms) {
    bool replaced = false;
    for (Sequence& s : sequences_) {
      if (s.bytes == form.bytes) {
        s.key = form.key;
        replaced = true;
      }
    }
    if (!replaced) sequences_.push_back(form);
  }
}

void KeyDecoder::Feed(std::uint8_t byte) {
  buffer_.push_back(static_cast<char>(byte));
  Decode(false);
}

void KeyDecoder::Feed(const std::string& bytes) {
  for (char c : bytes) Feed(static_cast<std::uint8_t>(c));
}

// Leaves the buffer empty: with timedOut set, each pass of Decode takes bytes off or clears the
// buffer, and none waits.
void KeyDecoder::Timeout() { Decode(true); }

bool KeyDecoder::Next(PcKey& key) {
  if (ready_.empty()) return false;
  key = ready_.front();
  ready_.pop_front();
  return true;
}

int KeyDecoder::ControlSequenceLength(const std::string& s) {
  if (s.size() < 2 || static_cast<std::uint8_t>(s[0]) != kEsc) return -1;
  if (s[1] == 'O') return s.size() >= 3 ? 3 : 0;
  if (s[1] != '[') return -1;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (c >= 0x40 && c <= 0x7E) return static_cast<int>(i + 1);
    // At least 2, so never mistaken for the 0 or -1 results. For ESC [ 1 CR it is 3: those three
    // bytes go and the CR is then decoded as Enter.
    if (c < 0x20 || c > 0x3F) return static_cast<int>(i);  // broken off: drop what came so far
  }
  return 0;
}

int KeyDecoder::MetaLength(const std::string& s, bool timedOut) {
  const auto first = static_cast<std::uint8_t>(s[0]);
  const std::size_t length = Utf8Length(first);
  std::size_t have = 1;
  while (have < length && have < s.size() && IsContinuation(s[have])) ++have;
  if (length == 0 || (have < length && (have < s.size() || timedOut))) return 1;  // a byte of its own
  if (have < length) return 0;                                                    // the rest may come
  // A whole UTF-8 character: of Latin-1's upper half (U+0080-U+00FF), the
  // meta form a terminal sends in a UTF-8 locale; any other is typed as it is.
  return first <= 0xC3 ? 2 : -1;
}

void KeyDecoder::Decode(bool timedOut) {
  while (!buffer_.empty()) {
    const auto first = static_cast<std::uint8_t>(buffer_[0]);
    // A terminal whose Alt sets the eighth bit (xterm's default) sends Alt-x
    // as 0xF8, or in a UTF-8 locale as U+00F8 ("ø"), and the Alt form of a
    // sequence with its ESC as 0x9B: each is the key after an ESC, as other
    // terminals send it.
    if (first >= 0x80) {
      const int length = MetaLength(buffer_, timedOut);
      if (length == 0) return;
      if (length > 0) {
        const auto n = static_cast<std::size_t>(length);
        const std::uint8_t byte =
            length == 1 ? first : static_cast<std::uint8_t>(((first & 0x1F) << 6) | (buffer_[1] & 0x3F));
        const auto key = static_cast<std::uint8_t>(byte & 0x7F);
        if (key != kEsc) {
          ready_.push_back(WithAlt(PlainKey(key)));
          buffer_.erase(0, n);
          continue;
        }
        // An ESC with the eighth bit: a sequence's Alt form when one follows
        // ("[" or "O"), else Alt-Esc alone.
        if (buffer_.size() == n && !timedOut) return;
        if (buffer_.size() > n && (buffer_[n] == '[' || buffer_[n] == 'O')) {
          buffer_.replace(0, n, "\x1b\x1b");
          continue;
        }
        ready_.push_back(WithAlt(PlainKey(kEsc)));
        buffer_.erase(0, n);
        continue;
      }
      const std::size_t whole = Utf8Length(first);
      for (std::size_t i = 0; i < whole; ++i) ready_.push_back(PlainKey(static_cast<std::uint8_t>(buffer_[i])));
      buffer_.erase(0, whole);
      continue;
    }
    if (first != kEsc) {
      ready_.push_back(PlainKey(first));
      buffer_.erase(0, 1);
      continue;
    }
    // The longest known sequence the buffer starts with, and whether it
    // could still grow into a longer one.
    bool prefix = false;
    std::size_t matched = 0;
    PcKey key;
    for (const Sequence& s : sequences_) {
      const std::string& full = s.bytes;
      if (buffer_.size() >= full.size()) {
        if (full.size() > matched && buffer_.compare(0, full.size(), full) == 0) {
          matched = full.size();
          key = s.key;
        }
      } else if (full.compare(0, buffer_.size(), buffer_) == 0) {
        prefix = true;
      }
    }
    if (prefix && !timedOut && buffer_.size() < kLongestSequence + 1) return;
    if (matched != 0) {
      ready_.push_back(key);
      buffer_.erase(0, matched);
      continue;
    }
    if (buffer_.size() == 1) {
      if (!timedOut) return;  // maybe the start of a sequence
      ready_.push_back(PlainKey(kEsc));
      buffer_.clear();
      return;
    }
    // An unknown control sequence is swallowed whole rather than typed out.
    const int length = ControlSequenceLength(buffer_);
    if (length == 0 && !timedOut && buffer_.size() <= kLongestSequence) return;
    if (length != 0 && length != -1) {
      buffer_.erase(0, static_cast<std::size_t>(length));
      continue;
    }
    if (length == 0) {  // timed out or too long: drop it
      buffer_.clear();
      return;
    }
    // ESC and a key: that key with Alt.
    const auto second = static_cast<std::uint8_t>(buffer_[1]);
    if (second == kEsc) {
      ready_.push_back(PlainKey(kEsc));
      buffer_.erase(0, 1);
      continue;
    }
    ready_.push_back(WithAlt(PlainKey(second)));
    buffer_.erase(0, 2);
  }
}

}  // namespace host
