#include "host/image/sheet_text.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>

#include "host/image/sound_decoder.h"
#include "host/image/utf8.h"

namespace host {
namespace {

// The code pages a sheet's titles are taken from as such: those of other
// scripts than the Latin one, which a detector tells from Western text
// reliably. A Latin guess (Central European, Turkish, Baltic, a Latin-1
// one) on a few short titles is as often wrong as right, so it, nothing,
// or a rare code page reads as Windows-1252, what Western tools wrote.
std::string Chosen(const char* found) {
  const std::string name = found == nullptr ? std::string() : std::string(found);
  static const char* const kKept[] = {
      "WINDOWS-1251", "KOI8-R",     "KOI8-U",       "IBM866",     "ISO-8859-5",   "MAC-CYRILLIC",
      "WINDOWS-1253", "ISO-8859-7", "WINDOWS-1255", "ISO-8859-8", "WINDOWS-1256", "TIS-620",
      "SHIFT_JIS",    "EUC-JP",     "GB18030",      "BIG5",       "EUC-KR",       "EUC-TW",
  };
  // What Windows writes as Shift JIS is its code page 932: Shift JIS with
  // NEC's and IBM's extensions (circled numbers, roman numerals) and its
  // own mapping of a few (0x8160 is U+FF5E, not U+301C).
  if (name == "SHIFT_JIS") return "CP932";
  for (const char* kept : kKept) {
    if (name == kept) return name;
  }
  return "WINDOWS-1252";
}

bool Starts(std::string_view text, std::size_t at, std::string_view with) {
  return text.size() >= at + with.size() && text.substr(at, with.size()) == with;
}

// UTF-16 without a byte-order mark, told by its zero bytes: text of Latin
// letters (the keywords of every sheet) has a zero in every other byte, the
// high byte of each unit. "UTF-16LE", "UTF-16BE" or empty.
std::string Utf16ByZeros(std::string_view file) {
  if (file.size() < 8 || file.size() % 2 != 0) return {};
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < file.size(); ++i)
    if (file[i] == '\0') ++(i % 2 == 0 ? even : odd);
  const std::size_t units = file.size() / 2;
  if (odd * 2 >= units && even * 10 <= odd) return "UTF-16LE";
  if (even * 2 >= units && odd * 10 <= even) return "UTF-16BE";
  return {};
}

// What a file that is not text looks like, by its first bytes and the
// share of control bytes in it; empty for text.
std::string NotTextKind(std::string_view file) {
  const std::string sound = SoundKindOf(file.substr(0, 64));
  if (!sound.empty()) return sound;
  static const struct {
    std::size_t at;
    std::string_view magic;
    const char* kind;
  } kKinds[] = {
      {0,
       "\x7F"
       "ELF",
       "a program"},
      {0, "PK\x03\x04", "a ZIP archive"},
      {0, "Rar!", "a RAR archive"},
      {0, "7z\xBC\xAF", "a 7-Zip archive"},
      {0, "\x1F\x8B", "a gzip file"},
      {0, "%PDF", "a PDF document"},
      {0, "\x89PNG", "a PNG picture"},
      {0, "\xFF\xD8\xFF", "a JPEG picture"},
      {0x8001, "CD001", "an ISO 9660 image"},
      {0, std::string_view("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12), "raw CD sectors"},
  };
  for (const auto& k : kKinds)
    if (Starts(file, k.at, k.magic)) return k.kind;
  if (file.size() >= 12 && (Starts(file, file.size() - 12, "NER5") || Starts(file, file.size() - 8, "NERO")))
    return "a Nero image";
  std::size_t controls = 0;
  for (const char c : file) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return "binary data";
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1A') || byte == 0x7F) ++controls;
  }
  if (controls * 4 > file.size()) return "binary data";
  return {};
}

std::string Detect(std::string_view text) {
  uchardet_t detector = uchardet_new();
  if (detector == nullptr) return "WINDOWS-1252";
  std::string found;
  if (uchardet_handle_data(detector, text.data(), text.size()) == 0) {
    uchardet_data_end(detector);
    found = Chosen(uchardet_get_charset(detector));
  } else {
    found = "WINDOWS-1252";
  }
  uchardet_delete(detector);
  return found;
}

}  // namespace

bool CodePageToUtf8(std::string_view bytes, const std::string& encoding, std::string& out) {
  const iconv_t convert = iconv_open("UTF-8", encoding.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::string input(bytes);
  char* in = input.data();
  std::size_t inLeft = input.size();
  bool ok = true;
  while (inLeft > 0 && ok) {
    char buffer[1024];
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t rc = iconv(convert, &in, &inLeft, &to, &toLeft);
    result.append(buffer, sizeof buffer - toLeft);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) ok = false;
  }
  if (ok) {
    char buffer[64];
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    ok = iconv(convert, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
    result.append(buffer, sizeof buffer - toLeft);
  }
  iconv_close(convert);
  if (ok) out = std::move(result);
  return ok;
}

SheetText::SheetText(std::string_view file) {
  // A byte-order mark of UTF-32 (before UTF-16's, whose little-endian mark
  // begins UTF-32's), of UTF-16, or no mark but UTF-16's zero bytes.
  static const struct {
    std::string_view mark;
    const char* encoding;
  } kMarks[] = {
      {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
      {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
      {"\xFF\xFE", "UTF-16LE"},
      {"\xFE\xFF", "UTF-16BE"},
  };
  std::string wide;
  std::size_t markBytes = 0;
  for (const auto& m : kMarks) {
    if (Starts(file, 0, m.mark)) {
      wide = m.encoding;
      markBytes = m.mark.size();
      break;
    }
  }
  if (wide.empty()) wide = Utf16ByZeros(file);
  bool converted = false;
  if (!wide.empty()) converted = CodePageToUtf8(file.substr(markBytes), wide, text_);
  if (!converted) text_ = std::string(file);
  // A DOS end-of-file mark and the zero bytes that pad a file are no text.
  while (!text_.empty() && (text_.back() == '\x1A' || text_.back() == '\0')) text_.pop_back();
  if (!converted) {
    // Not UTF-16 or UTF-32 after all: the bytes as they are.
    std::string_view body = text_;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    notText_ = NotTextKind(body);
    if (!notText_.empty())
      encoding_ = "WINDOWS-1252";
    else if (!IsUtf8(body))
      encoding_ = Detect(body);
  }
  // Lines that end in a CR alone (old Mac tools) end as any other.
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n')) text_[i] = '\n';
}

std::string SheetText::ToUtf8(std::string_view raw) const {
  std::string out(raw);
  if (encoding_ == "UTF-8") return out;
  if (!CodePageToUtf8(raw, encoding_, out)) CodePageToUtf8(raw, "WINDOWS-1252", out);
  return out;
}

void SheetText::DecodeTitles(DiscImage& image) const {
  image.cdText.title = ToUtf8(image.cdText.title);
  image.cdText.performer = ToUtf8(image.cdText.performer);
  for (TrackDetail& detail : image.details) {
    detail.title = ToUtf8(detail.title);
    detail.performer = ToUtf8(detail.performer);
  }
}

}  // namespace host
