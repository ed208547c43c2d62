/*
 * Decodes, checks and writes UTF-8, keeping no state between calls. The decoder takes the first
 * payload bits and the smallest allowed value from the lead byte, then adds six bits per following
 * byte; code is set only on success. The check runs the decoder until its first refusal, so empty
 * text passes.
 */
#include "host/image/utf8.h"

namespace host {

bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must be below text.size(): this byte is read before any length check.
  const unsigned char lead = byte(pos);
  int more = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    ++pos;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, value = lead & 0x07, least = 0x10000;
  } else {
    ++pos;
    return false;
  }
  if (pos + static_cast<std::size_t>(more) >= text.size()) {  // cut short
    ++pos;
    return false;
  }
  for (int k = 1; k <= more; ++k) {
    const unsigned char next = byte(pos + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      // Only the lead is skipped, as the byte that broke the sequence may start a letter: after E2
      // 41 the next call reads 41.
      ++pos;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 gives 0, under least 0x800; F4 90 80 80 gives 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return false;
  }
  code = value;
  pos += static_cast<std::size_t>(more) + 1;
  return true;
}

bool IsUtf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t code = 0;
  while (pos < text.size()) {
    if (!NextCodePoint(text, pos, code)) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // U+20AC goes out as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace host
