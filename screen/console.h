// Console services: the window, the text attribute, cell writes, the cursor,
// the keyboard and the bell, on the Vio and Kbd calls.
#pragma once

#include <cstdint>
#include <string>

// The current window, 0-based absolute cells.
extern std::uint8_t WindowLeft;
extern std::uint8_t WindowTop;
extern std::uint8_t WindowRight;
extern std::uint8_t WindowBottom;
// Attribute for clearing and for normal text.
extern std::uint8_t TextAttribute;

// Reads the screen size, makes the window the whole screen and sets an
// underline cursor. Runs before anything else of the console is used.
void ConsoleStart();
// An extension: the screen has taken another size. Reads it again and makes
// the window the whole screen; the cursor's shape and whether it is hidden
// stay as they are.
void ConsoleResized();

// 1-based absolute bounds; ignored unless left <= right, top <= bottom and
// the window lies on the screen.
void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void ClearWindow();
// count characters of text at the 0-based cell (column, row), all in attribute.
void WriteCells(const char* text, int count, int column, int row, std::uint8_t attribute);
void HideCursor();
void RestoreCursor();
bool KeyWaiting();
std::uint8_t ReadKeyCode();
bool AltKeyDown();
void ConsoleWrite(const std::string& text);
