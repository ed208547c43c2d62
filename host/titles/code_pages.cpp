/*
 * Converts Windows-1252 text to UTF-8 byte by byte, taking 0x80-0x9F from a table and all other
 * bytes as the code point of the same value.
 */
#include "host/titles/code_pages.h"

#include "host/image/utf8.h"

namespace host {
namespace {

// 0x80-0x9F of Windows-1252; 0 where the code page assigns nothing.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // 0x80 becomes U+20AC; 0x81, unassigned, stays U+0081, so no byte is dropped or refused.
    const char32_t code = byte >= 0x80 && byte < 0xA0 && kWindows1252High[byte - 0x80] != 0
                              ? kWindows1252High[byte - 0x80]
                              : static_cast<char32_t>(byte);
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace host
