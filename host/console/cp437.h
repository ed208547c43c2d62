/*
 * Declares two conversions of one character byte, to char32_t and to char.
 */
#pragma once

namespace host {

char32_t Cp437ToUnicode(unsigned char byte);
char Cp437ToAscii(unsigned char byte);

}  // namespace host
