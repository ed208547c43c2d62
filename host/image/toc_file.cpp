// cdrdao table-of-contents files, read as cdrdao itself reads them: a track
// is its statements' audio joined sample by sample and padded to a whole
// sector; the audio before START (or a PREGAP's silence) is the track's
// pre-gap; INDEX positions count from START; FILE and AUDIOFILE take a
// start and an optional length (mm:ss:ff or a count of samples), without a
// length the rest of the file. Raw audio files are big-endian unless SWAP
// says otherwise; names ending in a sound file's ending go through
// libsndfile.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "host/image/image_files.h"
#include "host/image/image_readers.h"
#include "host/image/layout_builder.h"
#include "host/image/sheet_names.h"
#include "host/image/sheet_text.h"

namespace host {
namespace {

// Longest string accepted, counted after escapes are resolved: 4096 characters pass and one more
// is refused, so an unclosed or huge string cannot grow a token without bound.
constexpr std::size_t kMaxString = 4096;
// Counted anew for the braces of one CD_TEXT item: 3072 bytes pass, the next one fails the read.
constexpr std::size_t kMaxCdTextBinary = 256 * 12;

// One unit of the text. text holds a word, a string with its escapes resolved, or the one
// punctuation character; it stays empty for numbers and at the end.
struct Token {
  enum Kind { kEnd, kWord, kInteger, kMsf, kString, kPunct } kind = kEnd;
  std::string text;
  std::uint64_t value = 0;  // kInteger: the number; kMsf: frames
  int line = 0;
};

// Hands out tokens front to back, without going back. It keeps a reference to the text, so the
// string must outlive it.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  // False with reason set when the text is not made of a .toc's tokens.
  bool Next(Token& token, std::string& reason) {
    // Blanks and comments go first, so the line noted below is the one the token starts on.
    Skip();
    // Clearing the token keeps the last one's text and value from leaking into this one. At the
    // end of the text it stays kEnd and the call still succeeds; further calls give kEnd again.
    token = Token{};
    token.line = line_;
    if (at_ >= text_.size()) return true;
    const char c = text_[at_];
    if (c == '"') return String(token, reason);
    // The casts matter: the ctype functions are undefined for negative values, which a plain char
    // above 127 can be.
    if (std::isdigit(static_cast<unsigned char>(c))) return Number(token, reason);
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = Token::kWord;
      while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
        if (token.text.size() > 64) return Fail("a word too long", reason);
        token.text += text_[at_++];
      }
      return true;
    }
    if (c == '{' || c == '}' || c == ',' || c == ':' || c == '#') {
      token.kind = Token::kPunct;
      token.text = std::string(1, c);
      ++at_;
      return true;
    }
    return Fail(std::string("unexpected ") +
                    (std::isprint(static_cast<unsigned char>(c)) ? "'" + std::string(1, c) + "'" : "byte"),
                reason);
  }
  int line() const { return line_; }

 private:
  bool Fail(const std::string& what, std::string& reason) {
    reason = "line " + std::to_string(line_) + ": " + what;
    return false;
  }
  // The newline that ends a // comment is left for the next turn of the loop, so that line_ counts
  // it like the others.
  void Skip() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        return;
      }
    }
  }
  // Fails on no digit at all and on a thirteenth. A value thus stays below 10^12, and scaling it
  // by a sector's bytes or samples still fits in 64 bits.
  bool Digits(std::uint64_t& value) {
    const std::size_t from = at_;
    value = 0;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      if (at_ - from >= 12) return false;
      value = value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    }
    return at_ > from;
  }
  bool Number(Token& token, std::string& reason) {
    std::uint64_t m = 0;
    if (!Digits(m)) return Fail("a number too long", reason);
    // A colon makes a time only when a digit follows it directly. In a LANGUAGE_MAP, "0 : 9" or
    // "0: EN" therefore gives an integer and then a ':' token.
    if (at_ < text_.size() && text_[at_] == ':' && at_ + 1 < text_.size() &&
        std::isdigit(static_cast<unsigned char>(text_[at_ + 1]))) {
      std::uint64_t s = 0, f = 0;
      ++at_;
      if (!Digits(s) || at_ >= text_.size() || text_[at_] != ':') return Fail("a time is mm:ss:ff", reason);
      ++at_;
      if (!Digits(f)) return Fail("a time is mm:ss:ff", reason);
      if (s > 59 || f > 74 || m > 999) return Fail("a time is mm:ss:ff", reason);
      token.kind = Token::kMsf;
      // Seconds stay below 60 and frames below 75, with 75 frames to a second: 02:03:04 is (2 * 60
      // + 3) * 75 + 4 = 9229 frames.
      token.value = (m * 60 + s) * 75 + f;
      return true;
    }
    token.kind = Token::kInteger;
    token.value = m;
    return true;
  }
  bool String(Token& token, std::string& reason) {
    token.kind = Token::kString;
    ++at_;
    while (true) {
      // A string cannot run over a line's end. This also keeps line_ right, as it is not advanced
      // in this loop.
      if (at_ >= text_.size() || text_[at_] == '\n') return Fail("a string without its closing quote", reason);
      if (token.text.size() > kMaxString) return Fail("a string too long", reason);
      char c = text_[at_++];
      if (c == '"') return true;
      if (c == '\\' && at_ < text_.size()) {
        if (text_[at_] == '"' || text_[at_] == '\\') {
          c = text_[at_];
          ++at_;
        } else if (at_ + 2 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) &&
                   std::isdigit(static_cast<unsigned char>(text_[at_ + 1])) &&
                   std::isdigit(static_cast<unsigned char>(text_[at_ + 2]))) {
          // \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A. The mask keeps the result to one byte.
          c = static_cast<char>(((text_[at_] - '0') * 64 + (text_[at_ + 1] - '0') * 8 + (text_[at_ + 2] - '0')) & 0xff);
          at_ += 3;
        }
      }
      token.text += c;
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// What one FILE or DATAFILE names, looked up once however often it is named.
struct NamedFile {
  std::string path;
  // Decides which length below is filled in: samples for a sound file, bytes for a raw one. The
  // other stays 0.
  bool sound = false;
  std::uint64_t bytes = 0;    // raw: its size
  std::uint64_t samples = 0;  // sound: its length
  int channels = 2;
};

// How a track's lengths are counted: in samples when audio is set, else in bytes, with block of
// them to a sector. Mode fills it in.
struct TrackMode {
  bool audio = true;
  std::uint64_t block = 2352;  // bytes of a sector in a data file
};

// A parser that looks one token ahead. A parsing method starts with token_ on its first token and
// leaves it on the first one that is not its own; when it returns false, why_ holds the reason and
// the read is over. Audio goes into layout_ as the statements are met, and nothing is taken back
// on failure, so a reader serves for one Read.
class TocReader {
 public:
  TocReader(const std::string& text, SheetNames names, const std::string& name)
      : lexer_(text), names_(std::move(names)), name_(name) {}

  std::optional<DiscImage> Read(std::string& reason) {
    if (!Advance() || !Header() || !Tracks()) {
      // why_ is "line N: what" where a line is known.
      int line = 0;
      std::size_t colon = std::string::npos;
      if (why_.rfind("line ", 0) == 0 && (colon = why_.find(": ")) != std::string::npos)
        line = std::atoi(why_.c_str() + 5);
      reason = line > 0 ? Verdict(why_.substr(colon + 2), name_, line) : Verdict(why_, name_);
      return std::nullopt;
    }
    // The lead-out is the frame the last track's padding ended on, read before the layout is taken
    // out.
    image_.toc.leadOut = static_cast<std::uint32_t>(layout_.frame());
    image_.layout = layout_.Take();
    // A last check of the finished image as a whole; a problem here has no line to name.
    if (std::string why = ImageProblem(image_); !why.empty()) {
      reason = Verdict(why, name_);
      return std::nullopt;
    }
    return std::move(image_);
  }

 private:
  // When the lexer fails, its own reason lands in why_, so callers just return false and must not
  // overwrite it.
  bool Advance() { return lexer_.Next(token_, why_); }
  void Note(int line, const std::string& what) { image_.notes.push_back(Verdict(what, name_, line)); }
  bool Fail(const std::string& what) { return FailAt(token_.line, what); }
  // For a fault found after the parser has moved on: token_ may by then be on a later line, so the
  // caller passes the line it noted before.
  bool FailAt(int line, const std::string& what) {
    why_ = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool IsWord(const char* word) const { return token_.kind == Token::kWord && token_.text == word; }
  bool IsPunct(char c) const { return token_.kind == Token::kPunct && token_.text[0] == c; }
  std::string Shown() const {
    switch (token_.kind) {
      case Token::kEnd:
        return "the end";
      case Token::kString:
        return "a string";
      case Token::kInteger:
      case Token::kMsf:
        return "a number";
      default:
        return "\"" + token_.text + "\"";
    }
  }
  bool Expect(char c) {
    if (!IsPunct(c)) return Fail(std::string("'") + c + "' expected, not " + Shown());
    return Advance();
  }
  bool String(std::string& into) {
    if (token_.kind != Token::kString) return Fail("a string expected, not " + Shown());
    // The text must be copied before Advance, which overwrites token_.
    into = token_.text;
    return Advance();
  }
  // A time or a count of samples, in samples.
  bool Samples(std::uint64_t& into) {
    // A time counts frames and is scaled; a plain number is samples already. At 588 samples to a
    // frame, 00:00:01 and 588 are the same length.
    if (token_.kind == Token::kMsf)
      into = token_.value * SAMPLES_PER_FRAME;
    else if (token_.kind == Token::kInteger)
      into = token_.value;
    else
      return Fail("a time or a sample count expected, not " + Shown());
    return Advance();
  }
  bool Msf(std::uint64_t& frames) {
    if (token_.kind != Token::kMsf) return Fail("a time mm:ss:ff expected, not " + Shown());
    frames = token_.value;
    return Advance();
  }
  bool AtLength() const { return token_.kind == Token::kMsf || token_.kind == Token::kInteger; }

  // Takes CATALOG and the disc type in either order, or neither, then the disc's CD_TEXT, which
  // has to come last. Whatever follows is left for Tracks to judge.
  bool Header() {
    while (true) {
      if (IsWord("CATALOG")) {
        if (!Advance() || !String(image_.catalog)) return false;
        if (image_.catalog.size() != 13 || image_.catalog.find_first_not_of("0123456789") != std::string::npos)
          return Fail("CATALOG is 13 digits");
      } else if (IsWord("CD_DA") || IsWord("CD_ROM") || IsWord("CD_ROM_XA") || IsWord("CD_I")) {
        if (!Advance()) return false;
      } else {
        break;
      }
    }
    if (IsWord("CD_TEXT")) return CdTextBlock(true, image_.cdText.title, image_.cdText.performer);
    return true;
  }

  // CD_TEXT { [LANGUAGE_MAP { n : code ... }] LANGUAGE n { ITEM data ... } ... }
  // The first language's TITLE and PERFORMER are kept.
  bool CdTextBlock(bool global, std::string& title, std::string& performer) {
    if (!Advance() || !Expect('{')) return false;
    // A language map is taken in the disc's block alone; in a track's block the word falls through
    // to the closing Expect and is refused.
    if (global && IsWord("LANGUAGE_MAP")) {
      if (!Advance() || !Expect('{')) return false;
      while (!IsPunct('}')) {
        if (token_.kind != Token::kInteger) return Fail("a language number expected, not " + Shown());
        if (!Advance() || !Expect(':')) return false;
        if (token_.kind != Token::kInteger && !IsWord("EN")) return Fail("a language code expected, not " + Shown());
        if (!Advance()) return false;
      }
      if (!Advance()) return false;
    }
    // Goes by the order in the file, not by the language number: the block written first supplies
    // the titles. Later blocks are still parsed in full, but their text is dropped.
    bool first = true;
    while (IsWord("LANGUAGE")) {
      if (!Advance()) return false;
      if (token_.kind != Token::kInteger || token_.value > 7) return Fail("a language number 0-7 expected");
      if (!Advance() || !Expect('{')) return false;
      // A block left open cannot loop forever: at the end of the text the token is no word, and
      // the check below fails.
      while (!IsPunct('}')) {
        if (token_.kind != Token::kWord) return Fail("a CD-Text item expected, not " + Shown());
        // The item's name and line are copied because Advance replaces token_, while the data
        // after the name decides how it is read.
        const std::string item = token_.text;
        static const char* const kItems[] = {"TITLE",     "PERFORMER", "SONGWRITER", "COMPOSER",  "ARRANGER",
                                             "MESSAGE",   "DISC_ID",   "GENRE",      "TOC_INFO1", "TOC_INFO2",
                                             "RESERVED1", "RESERVED2", "RESERVED3",  "RESERVED4", "UPC_EAN",
                                             "ISRC",      "SIZE_INFO"};
        bool known = false;
        for (const char* k : kItems) known = known || item == k;
        const int line = token_.line;
        if (!Advance()) return false;
        // An encoding statement (newer cdrdao writes one) says how the
        // block's text is written; the three CD-Text has are taken. Any
        // other word is left out with a note, with the text or bytes after it.
        if (item == "ENCODING_ASCII" || item == "ENCODING_ISO_8859_1" || item == "ENCODING_MS_JIS") continue;
        if (!known) {
          Note(line, (item.rfind("ENCODING_", 0) == 0 ? "unknown CD-Text encoding \"" : "unknown CD-Text item \"") +
                         ShownName(item) + "\" left out");
          // An unknown word with no data is done with here: token_ is already on the next item or
          // the closing brace. With a string or a brace after it, the code below reads past that
          // data.
          if (token_.kind != Token::kString && !IsPunct('{')) continue;
        }
        if (token_.kind == Token::kString) {
          if (first && item == "TITLE") title = token_.text;
          if (first && item == "PERFORMER") performer = token_.text;
          if (!Advance()) return false;
        } else {
          // A known item with neither a string nor braces after it fails here.
          if (!Expect('{')) return false;
          std::size_t bytes = 0;
          while (!IsPunct('}')) {
            if (token_.kind != Token::kInteger || token_.value > 255) return Fail("a byte 0-255 expected");
            if (++bytes > kMaxCdTextBinary) return Fail("CD-Text data too long");
            if (!Advance()) return false;
            // Commas between the bytes are optional, and one after the last byte is accepted too.
            if (IsPunct(',') && !Advance()) return false;
          }
          if (!Advance()) return false;
        }
      }
      if (!Advance()) return false;
      first = false;
    }
    return Expect('}');
  }

  // Sets the sector size from the mode's name, with 96 bytes more when RW or RW_RAW follows:
  // MODE1_RAW RW is 2352 + 96 = 2448. It serves the TRACK line and a mode named after ZERO.
  bool Mode(TrackMode& mode, bool& subChannel) {
    static const struct {
      const char* name;
      std::uint64_t block;
    } kModes[] = {{"AUDIO", 2352},       {"MODE0", 2336},       {"MODE1", 2048},
                  {"MODE1_RAW", 2352},   {"MODE2", 2336},       {"MODE2_RAW", 2352},
                  {"MODE2_FORM1", 2048}, {"MODE2_FORM2", 2324}, {"MODE2_FORM_MIX", 2336}};
    for (const auto& m : kModes) {
      if (IsWord(m.name)) {
        // The name must be compared before Advance replaces token_.
        mode.audio = token_.text == "AUDIO";
        mode.block = m.block;
        if (!Advance()) return false;
        subChannel = IsWord("RW") || IsWord("RW_RAW");
        if (subChannel) {
          mode.block += 96;
          return Advance();
        }
        return true;
      }
    }
    return Fail("a track mode expected, not " + Shown());
  }

  // Looks a file up on its first use and keeps the result, so its notes appear once. The pointer
  // stays good while more files are added, since a std::map does not move its entries. The line
  // comes from the caller, who has read past the name by then.
  const NamedFile* Named(const std::string& name, bool audio, int line) {
    // The prefix keeps two uses of one name apart: a .wav given to FILE is measured in decoded
    // samples, the same .wav given to DATAFILE in raw bytes.
    const std::string key = (audio ? "a:" : "d:") + name;
    if (auto known = files_.find(key); known != files_.end()) return &known->second;
    if (name == "-") {
      why_ = "line " + std::to_string(line) + ": audio from standard input cannot be played";
      return nullptr;
    }
    NamedFile file;
    std::vector<std::string> found;
    file.path = names_.Find(name, found);
    for (const std::string& note : found) Note(line, note);
    if (file.path.empty()) {
      why_ = "line " + std::to_string(line) + ": cannot find " + (audio ? "FILE" : "DATAFILE") + " \"" +
             ShownName(names_.Shown(name)) + "\"";
      return nullptr;
    }
    std::string why;
    if (audio && IsSoundFileName(file.path)) {
      auto sound = ProbeSoundFile(file.path, why);
      if (!sound) {
        why_ = "line " + std::to_string(line) + ": " + why;
        return nullptr;
      }
      file.sound = true;
      file.samples = sound->frames;
      file.channels = sound->channels;
    } else {
      // Opened here to learn its size and to refuse it early; the layout is given the path.
      auto raw = RegularFile::Open(file.path, why);
      if (!raw) {
        why_ = "line " + std::to_string(line) + ": " + why;
        return nullptr;
      }
      file.bytes = raw->size();
    }
    return &files_.emplace(key, std::move(file)).first->second;
  }

  // FILE "name" [SWAP] [#offset] start [length]
  bool AudioFile(std::uint64_t& length) {
    const int line = token_.line;
    std::string name;
    if (!Advance() || !String(name)) return false;
    bool swap = false;
    std::uint64_t offset = 0;
    // Two turns let SWAP and #offset come in either order; a turn that finds neither does nothing.
    for (int twice = 0; twice < 2; ++twice) {
      if (IsWord("SWAP")) {
        swap = true;
        if (!Advance()) return false;
      } else if (IsPunct('#')) {
        if (!Advance()) return false;
        if (token_.kind != Token::kInteger) return Fail("a byte offset expected after '#'");
        offset = token_.value;
        if (!Advance()) return false;
      }
    }
    std::uint64_t start = 0, count = 0;
    if (!Samples(start)) return false;
    // A number or time here is the length; another token belongs to the next statement. A count of
    // 0, given or left out, means the rest of the file.
    if (AtLength() && !Samples(count)) return false;
    const NamedFile* file = Named(name, true, line);
    if (file == nullptr) return false;
    const std::string where = "line " + std::to_string(line) + ": ";
    std::uint64_t available = 0;
    if (file->sound) {
      if (swap || offset != 0) {
        why_ = where + "SWAP and #offset are for raw files, not \"" + ShownName(name) + "\"";
        return false;
      }
      available = file->samples;
    } else {
      if (offset > file->bytes) {
        why_ = where + "#" + std::to_string(offset) + " is past the end of \"" + ShownName(name) + "\"";
        return false;
      }
      // A raw sample is 4 bytes, 16 bits for each of two channels, and an odd tail is dropped:
      // 1000 bytes after #44 hold 956 / 4 = 239 samples.
      available = (file->bytes - offset) / 4;
    }
    // Refusing a start equal to the length as well keeps the subtractions below from wrapping and
    // leaves at least one sample to play.
    if (start >= available) {
      why_ = where + "start " + std::to_string(start) + " is past the end of \"" + ShownName(name) + "\"";
      return false;
    }
    if (count == 0) count = available - start;
    if (count > available - start) {
      why_ = where + "\"" + ShownName(name) + "\" ends before the length given";
      return false;
    }
    // A sound file is addressed in samples, a raw one in bytes from its beginning: #44 with start
    // 10 begins at byte 44 + 10 * 4 = 84.
    if (file->sound)
      layout_.Sound(file->path, file->channels, start, count);
    else
      layout_.Raw(file->path, swap ? SampleFormat::kRawLittleEndian : SampleFormat::kRawBigEndian, offset + start * 4,
                  count);
    length += count;
    return true;
  }

  // Track stops at the first word it does not know, so a misspelt or misplaced statement surfaces
  // here as "TRACK expected".
  bool Tracks() {
    if (!IsWord("TRACK")) return Fail("TRACK expected, not " + Shown());
    while (IsWord("TRACK")) {
      if (!Track()) return false;
    }
    if (token_.kind != Token::kEnd) return Fail("TRACK expected, not " + Shown());
    return true;
  }

  // Reads one track in the file's fixed order: mode, flags, CD_TEXT, PREGAP, the audio or data
  // statements with START and END among them, then INDEX. Its positions are frames from the
  // track's own beginning until the end of the method, where they become frames of the disc.
  bool Track() {
    const int line = token_.line;
    if (image_.toc.tracks.size() == 99) return Fail("more than 99 tracks");
    if (!Advance()) return false;
    TrackMode mode;
    bool subChannel = false;
    if (!Mode(mode, subChannel)) return false;
    // The control bits of a CD's Q sub-channel: 0x1 pre-emphasis, 0x2 copy permitted, 0x4 data,
    // 0x8 four channels. An audio track with COPY and PRE_EMPHASIS gets 0x3; a later NO COPY takes
    // it back to 0x1.
    std::uint8_t control = mode.audio ? 0 : 0x4;
    TrackDetail detail;
    while (true) {
      bool no = false;
      if (IsWord("NO")) {
        no = true;
        if (!Advance()) return false;
        if (!IsWord("COPY") && !IsWord("PRE_EMPHASIS")) return Fail("COPY or PRE_EMPHASIS expected after NO");
      }
      if (IsWord("COPY")) {
        control = static_cast<std::uint8_t>(no ? control & ~0x2 : control | 0x2);
      } else if (IsWord("PRE_EMPHASIS")) {
        control = static_cast<std::uint8_t>(no ? control & ~0x1 : control | 0x1);
      } else if (IsWord("TWO_CHANNEL_AUDIO")) {
        control = static_cast<std::uint8_t>(control & ~0x8);
      } else if (IsWord("FOUR_CHANNEL_AUDIO")) {
        control = static_cast<std::uint8_t>(control | 0x8);
      } else if (IsWord("ISRC")) {
        const int at = token_.line;
        if (!Advance() || !String(detail.isrc)) return false;
        bool good = detail.isrc.size() == 12;
        for (std::size_t i = 0; good && i < 12; ++i) {
          const auto c = static_cast<unsigned char>(detail.isrc[i]);
          // Five capitals or digits, then seven digits: ABC012345678 passes, abc012345678 does
          // not.
          good = i < 5 ? (std::isdigit(c) || std::isupper(c)) : std::isdigit(c);
        }
        if (!good) return FailAt(at, "ISRC is 12 characters CCOOOYYSSSSS");
        // String has already moved past the code; falling through to the Advance below would
        // swallow the next statement's word.
        continue;
      } else {
        break;
      }
      if (!Advance()) return false;
    }
    if (IsWord("CD_TEXT") && !CdTextBlock(false, detail.title, detail.performer)) return false;

    const std::uint64_t begin = layout_.at();  // a sector boundary
    std::uint64_t length = 0;                  // audio: samples; data: bytes
    std::uint64_t start = 0;                   // frames before index 1
    bool startGiven = false;
    // Reads the current length at each call and rounds up to whole sectors: 589 audio samples are
    // 2 frames, and so are 2049 bytes of MODE1.
    auto frames = [&] {
      return mode.audio ? (length + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME : (length + mode.block - 1) / mode.block;
    };
    if (IsWord("PREGAP")) {
      std::uint64_t gap = 0;
      const int at = token_.line;
      if (!Advance() || !Msf(gap)) return false;
      if (gap == 0) return FailAt(at, "PREGAP of no length");
      // A data track's gap is only counted here. Its silence is laid down in one go at the track's
      // end, so adding it now would put it in twice.
      if (mode.audio) {
        layout_.Silence(gap * SAMPLES_PER_FRAME);
        length += gap * SAMPLES_PER_FRAME;
      } else {
        length += gap * mode.block;
      }
      // A PREGAP is silence with a START right after it, hence a later START is refused as a
      // second one.
      start = gap;
      startGiven = true;
    }
    std::vector<std::uint64_t> ends;  // END positions, frames from the track's beginning
    bool any = false;
    while (true) {
      const int statement = token_.line;
      if (IsWord("FILE") || IsWord("AUDIOFILE")) {
        // Sub-channel bytes would sit between the samples of such a track, so it takes its audio
        // by DATAFILE or ZERO alone.
        if (!mode.audio || subChannel) return Fail("FILE belongs in an AUDIO track without sub-channel data");
        if (!AudioFile(length)) return false;
      } else if (IsWord("SILENCE")) {
        if (!mode.audio || subChannel) return Fail("SILENCE belongs in an AUDIO track without sub-channel data");
        std::uint64_t n = 0;
        const int at = token_.line;
        if (!Advance() || !Samples(n)) return false;
        if (n == 0) return FailAt(at, "SILENCE of no length");
        layout_.Silence(n);
        length += n;
      } else if (IsWord("DATAFILE")) {
        const int fileLine = token_.line;
        std::string name;
        if (!Advance() || !String(name)) return false;
        std::uint64_t offset = 0, bytes = 0;
        if (IsPunct('#')) {
          if (!Advance() || token_.kind != Token::kInteger) return Fail("a byte offset expected after '#'");
          offset = token_.value;
          if (!Advance()) return false;
        }
        if (token_.kind == Token::kMsf) {
          // A time is counted in sectors of the track's mode: 00:00:10 in MODE1 is 10 * 2048 =
          // 20480 bytes. A plain number is bytes.
          bytes = token_.value * mode.block;
          if (!Advance()) return false;
        } else if (token_.kind == Token::kInteger) {
          bytes = token_.value;
          if (!Advance()) return false;
        }
        const NamedFile* file = Named(name, false, fileLine);
        if (file == nullptr) return false;
        // Has to come before the subtractions below, which would wrap for an offset beyond the
        // file's size.
        if (offset > file->bytes)
          return Fail("#" + std::to_string(offset) + " is past the end of \"" + ShownName(name) + "\"");
        if (bytes == 0) bytes = file->bytes - offset;
        if (bytes > file->bytes - offset) return Fail("\"" + ShownName(name) + "\" ends before the length given");
        if (mode.audio) {
          // Audio given as data: bytes of samples, big-endian as a raw FILE.
          layout_.Raw(file->path, SampleFormat::kRawBigEndian, offset, bytes / 4);
          length += bytes / 4;
        } else {
          // The data itself does not go into the layout; its length alone is kept, to place the
          // track's end and what follows.
          length += bytes;
        }
      } else if (IsWord("ZERO")) {
        if (!Advance()) return false;
        // ZERO may name a mode of its own, which sets the sector size for a time in a data track.
        // The unit of n still follows the track: in an audio track ZERO 2352 is bytes, so 588
        // samples.
        TrackMode zeroMode = mode;
        bool ignored = false;
        if (token_.kind == Token::kWord && !Mode(zeroMode, ignored)) return false;
        std::uint64_t n = 0;
        if (token_.kind == Token::kMsf)
          n = token_.value * (mode.audio ? SAMPLES_PER_FRAME : zeroMode.block);
        else if (token_.kind == Token::kInteger)
          n = mode.audio ? token_.value / 4 : token_.value;
        else
          return Fail("a length expected after ZERO");
        if (!Advance()) return false;
        if (n == 0) return FailAt(token_.line, "ZERO of no length");
        if (mode.audio) layout_.Silence(n);
        length += n;
      } else if (IsWord("PREGAP")) {
        return Fail("PREGAP belongs before the track's first FILE or SILENCE");
      } else if (IsWord("FIFO")) {
        return Fail("a FIFO cannot be played from");
      } else if (IsWord("START")) {
        if (startGiven) return Fail("the track's START is given twice");
        if (!Advance()) return false;
        if (token_.kind == Token::kMsf) {
          start = token_.value;
          if (!Advance()) return false;
        } else {
          // Without a time, START is the place reached so far, rounded up to a whole frame: after
          // 600 samples it is frame 2.
          start = frames();
        }
        startGiven = true;
        // START and END add no audio, so they skip the lines that mark the track as having some.
        continue;
      } else if (IsWord("END")) {
        if (!Advance()) return false;
        std::uint64_t at = frames();
        if (token_.kind == Token::kMsf) {
          at = token_.value;
          if (!Advance()) return false;
        }
        // Checked after the loop, when the track's start and full length are known.
        ends.push_back(at);
        continue;
      } else {
        break;
      }
      any = true;
      // Tested after each statement that adds to the track, so the layout cannot grow far past the
      // limit before the read stops.
      if (layout_.pieces() > kMaxExtents)
        return FailAt(statement, "more than " + std::to_string(kMaxExtents) + " pieces of audio");
    }
    // A PREGAP alone gets past this, but its start then equals the track's length and is refused
    // below.
    if (!any && !startGiven) return Fail("a track without FILE, SILENCE, DATAFILE or ZERO");
    // The track ends on a whole sector.
    const std::uint64_t total = frames();
    // Either way layout_ ends on a sector boundary, which the next track takes as its beginning. A
    // data track fills its sectors with silence, so that the tracks after it keep their places.
    if (mode.audio) {
      layout_.PadToSector();
    } else {
      layout_.Silence(total * SAMPLES_PER_FRAME);
    }
    const std::string where =
        "line " + std::to_string(line) + ": track " + std::to_string(image_.toc.tracks.size() + 1);
    if (total == 0) {
      why_ = where + " has no length";
      return false;
    }
    // Leaves at least one frame from index 1 on, and keeps total - start below from wrapping.
    if (start >= total) {
      why_ = where + ": START at or after the track's end";
      return false;
    }
    // Frames after index 1, so 0 would be index 1 itself and is left out below.
    std::vector<std::uint64_t> marks;
    while (IsWord("INDEX")) {
      std::uint64_t at = 0;
      const int statement = token_.line;
      if (!Advance() || !Msf(at)) return false;
      // Index 1 is the track's start, which leaves 2 to 99, or 98 marks. Those left out with a
      // note do not count.
      if (marks.size() == 98) return FailAt(statement, "more than 98 INDEX marks");
      // A mark no drive could seek to is left out; the track stays.
      if (at == 0 || at >= total - start) {
        Note(statement, "INDEX outside its track, left out");
      } else if (!marks.empty() && at <= marks.back()) {
        Note(statement, "INDEX not after the index before it, left out");
      } else {
        marks.push_back(at);
      }
    }
    // END counts from the track's beginning, not from START, and becomes one more index mark: with
    // start 150, an END at 900 is the mark 750. One outside the track fails the read, where an
    // INDEX is just left out.
    for (const std::uint64_t end : ends) {
      if (end <= start || end >= total) {
        why_ = where + ": END outside its track";
        return false;
      }
      marks.push_back(end - start);
    }
    // END marks were added behind the INDEX marks and may fall between or on them. Sorting first
    // is needed, as unique removes only equal neighbours.
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    // The disc frame of index 1. A track that begins at frame 1000 with a start of 150 has it at
    // 1150, and its mark 300 becomes 1450.
    const std::uint64_t first = begin / SAMPLES_PER_FRAME + start;
    for (const std::uint64_t mark : marks) detail.indexes.push_back(static_cast<std::uint32_t>(first + mark));
    detail.pregap = static_cast<std::uint32_t>(start);
    // The track and its detail are added together, so the same position in both lists means the
    // same track.
    image_.toc.tracks.push_back(DiscToc::Track{static_cast<std::uint32_t>(first), control});
    image_.details.push_back(std::move(detail));
    // 100 minutes are 450000 frames; the longest layout let through is 449999, or 99:59:74.
    if (layout_.frame() >= 100u * 60 * 75) {
      why_ = where + ": the disc is longer than 99 minutes";
      return false;
    }
    return true;
  }

  Lexer lexer_;
  // The token being looked at, not yet consumed; Advance replaces it.
  Token token_;
  SheetNames names_;
  std::string name_;
  std::string why_;
  DiscImage image_;
  LayoutBuilder layout_;
  std::map<std::string, NamedFile> files_;
};

}  // namespace

// Goes over the text up to twice: first for the file names alone, to settle their code page, then
// to parse it. The names are settled before the titles are decoded, since both steps work with the
// same SheetText.
std::optional<DiscImage> ParseTocFile(const std::string& text, const std::string& directory, const std::string& name,
                                      std::string& reason) {
  SheetText decoded(text);
  if (!decoded.notText().empty()) {
    reason = Verdict("not text but " + decoded.notText(), name);
    return std::nullopt;
  }
  // The names the file gives its files (the strings after FILE, AUDIOFILE
  // and DATAFILE), for the code page they are found in when it is not UTF-8.
  std::vector<std::string> names;
  if (decoded.encoding() != "UTF-8") {
    Lexer lexer(decoded.text());
    Token token, before;
    std::string ignored;
    // A lexer error just ends the gathering with the names found so far; the full parse below
    // meets it again and reports it.
    while (lexer.Next(token, ignored) && token.kind != Token::kEnd && names.size() < 100) {
      if (token.kind == Token::kString && before.kind == Token::kWord &&
          (before.text == "FILE" || before.text == "AUDIOFILE" || before.text == "DATAFILE"))
        names.push_back(token.text);
      before = token;
    }
  }
  std::vector<std::string> notes;
  SheetNames found = ChooseNameCodePage(names, directory, name, decoded, notes);
  // The reader's lexer refers to the text inside decoded, which therefore has to outlive the
  // reader.
  TocReader reader(decoded.text(), std::move(found), name);
  std::optional<DiscImage> image = reader.Read(reason);
  if (image) {
    // Notes on the names' code page go ahead of those made while parsing.
    image->notes.insert(image->notes.begin(), notes.begin(), notes.end());
    // Until here the titles are the bytes from the file; they are converted once, after the parse
    // has succeeded.
    decoded.DecodeTitles(*image);
  }
  return image;
}

// Reads the file up to kMaxSheetBytes and parses it. The names in it are looked up from the .toc's
// own directory, and reasons show its base name.
std::optional<DiscImage> ReadTocFile(const std::string& path, std::string& reason) {
  auto text = ReadTextFile(path, kMaxSheetBytes, reason);
  if (!text) return std::nullopt;
  return ParseTocFile(*text, DirectoryOf(path), BaseName(path), reason);
}

}  // namespace host
