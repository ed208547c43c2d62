// Text for the screen's cells: the screen holds code-page-437 characters,
// titles are UTF-8. A letter that code page 437 has takes its cell (é, ü,
// ñ, ß, ...); one it lacks takes a plain stand-in (ø -> o, ł -> l, œ -> oe,
// curly quotes -> straight ones) or "?".
#pragma once

#include <string>
#include <string_view>

namespace host {

// The cells one code point takes: usually one byte; empty for a combining
// mark (the letter before it stands for both) and for invisible controls.
std::string Cp437Cells(char32_t code);
// The cells of a UTF-8 text, cut to at most width cells; bytes that are not
// UTF-8 show as "?". Never more than width bytes.
std::string TextToCells(std::string_view utf8, int width);

}  // namespace host
