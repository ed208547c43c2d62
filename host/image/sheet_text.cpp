#include "host/image/sheet_text.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>

namespace host {
namespace {

// Strict UTF-8: overlong forms, surrogates and code points past U+10FFFF
// are not.
bool IsUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int more = 0;
    std::uint32_t value = 0, least = 0;
    if (lead < 0x80) {
      ++pos;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, value = lead & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    if (pos + static_cast<std::size_t>(more) >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    pos += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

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
  for (const char* kept : kKept) {
    if (name == kept) return name;
  }
  return "WINDOWS-1252";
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
  if (file.size() >= 2 && ((file[0] == '\xFF' && file[1] == '\xFE') || (file[0] == '\xFE' && file[1] == '\xFF'))) {
    const bool little = file[0] == '\xFF';
    file.remove_prefix(2);
    if (CodePageToUtf8(file, little ? "UTF-16LE" : "UTF-16BE", text_)) return;
    text_.assign(file.data() - 2, file.size() + 2);  // not UTF-16 after all: read as it is (and refused)
    encoding_ = "WINDOWS-1252";
    return;
  }
  text_ = std::string(file);
  std::string_view body = text_;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!IsUtf8(body)) encoding_ = Detect(body);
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
