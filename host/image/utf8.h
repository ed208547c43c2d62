// Reading UTF-8 one letter at a time, strictly (overlong forms, surrogates
// and code points past U+10FFFF are not UTF-8), and writing it: one decoder
// for the sheets read here and for the titles (CDDB entries, CD-Text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The code point at text[pos], and pos moved past it; false (pos moved by
// one byte) where the bytes there are not UTF-8.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& code);
bool IsUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t code);

}  // namespace host
