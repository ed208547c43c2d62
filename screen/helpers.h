// Screen helpers: strings at absolute or window-relative positions, help
// texts with highlighted key letters, repeated characters and frames.
// Positions are 1-based; nothing is clipped or checked.
#pragma once

#include <cstdint>
#include <string>

extern std::uint8_t ScreenWidth;
extern std::uint8_t ScreenHeight;

inline constexpr char HighlightMarker = '^';

void InitScreen();
void WriteStrAbs(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute);
void WriteStrAt(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t attribute);
void WriteHighlighted(std::uint8_t column, std::uint8_t row, const std::string& text, std::uint8_t highlight);
std::string RepeatChar(char ch, int count);
void DrawFrame(int style, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
