// PC keyboard scan codes, as KbdCharIn reports them in chScan. Keys without
// a character (cursor keys, Alt combinations) arrive with chChar 0 or 0xE0.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t EXTENDED_KEY_PREFIX = 0xE0;  // chChar of the cursor block's keys

inline constexpr std::uint8_t SCAN_ESC = 0x01;
inline constexpr std::uint8_t SCAN_BACKSPACE = 0x0E;
inline constexpr std::uint8_t SCAN_TAB = 0x0F;
inline constexpr std::uint8_t SCAN_ENTER = 0x1C;
inline constexpr std::uint8_t SCAN_SPACE = 0x39;
inline constexpr std::uint8_t SCAN_F1 = 0x3B;  // F2 ... F10 follow

inline constexpr std::uint8_t SCAN_HOME = 0x47;
inline constexpr std::uint8_t SCAN_UP = 0x48;
inline constexpr std::uint8_t SCAN_PAGE_UP = 0x49;
inline constexpr std::uint8_t SCAN_PAD_MINUS = 0x4A;
inline constexpr std::uint8_t SCAN_LEFT = 0x4B;
inline constexpr std::uint8_t SCAN_PAD_5 = 0x4C;
inline constexpr std::uint8_t SCAN_RIGHT = 0x4D;
inline constexpr std::uint8_t SCAN_PAD_PLUS = 0x4E;
inline constexpr std::uint8_t SCAN_END = 0x4F;
inline constexpr std::uint8_t SCAN_DOWN = 0x50;
inline constexpr std::uint8_t SCAN_PAGE_DOWN = 0x51;
inline constexpr std::uint8_t SCAN_INSERT = 0x52;
inline constexpr std::uint8_t SCAN_DELETE = 0x53;
inline constexpr std::uint8_t SCAN_PAD_STAR = 0x37;
inline constexpr std::uint8_t SCAN_PAD_SLASH = 0x35;
inline constexpr std::uint8_t SCAN_PAD_ENTER = 0xE0;  // with chChar '\r', as the main Enter key's character

// The cursor block with Ctrl held.
inline constexpr std::uint8_t SCAN_CTRL_LEFT = 0x73;
inline constexpr std::uint8_t SCAN_CTRL_RIGHT = 0x74;
inline constexpr std::uint8_t SCAN_CTRL_END = 0x75;
inline constexpr std::uint8_t SCAN_CTRL_PAGE_DOWN = 0x76;
inline constexpr std::uint8_t SCAN_CTRL_HOME = 0x77;
inline constexpr std::uint8_t SCAN_CTRL_PAGE_UP = 0x84;
inline constexpr std::uint8_t SCAN_CTRL_UP = 0x8D;
inline constexpr std::uint8_t SCAN_CTRL_DOWN = 0x91;

inline constexpr std::uint8_t SCAN_ALT_X = 0x2D;
inline constexpr std::uint8_t SCAN_ALT_1 = 0x78;  // Alt-2 ... Alt-9 follow
inline constexpr std::uint8_t SCAN_ALT_0 = 0x81;
inline constexpr std::uint8_t SCAN_ALT_UP = 0x98;
inline constexpr std::uint8_t SCAN_ALT_LEFT = 0x9B;
inline constexpr std::uint8_t SCAN_ALT_RIGHT = 0x9D;
inline constexpr std::uint8_t SCAN_ALT_DOWN = 0xA0;

// No PC key has this scan code: it asks to play from an exact address of the
// current track. Three codes follow it, the address's minute, second and
// frame, each a key whose character is the number (a 0 is a key with no
// character and no scan code).
inline constexpr std::uint8_t SCAN_SEEK_TO = 0xF0;

// No PC key has this scan code either: the screen has taken another size (a
// terminal's window was resized), and the player draws the title box and
// what it shows again at the new size.
inline constexpr std::uint8_t SCAN_SCREEN_RESIZED = 0xF1;

// The main keys' scan codes by row, as a PC keyboard lays them out.
inline constexpr std::uint8_t SCAN_DIGIT_ROW = 0x02;   // 1 2 3 4 5 6 7 8 9 0 - =
inline constexpr std::uint8_t SCAN_TOP_ROW = 0x10;     // Q W E R T Y U I O P [ ]
inline constexpr std::uint8_t SCAN_HOME_ROW = 0x1E;    // A S D F G H J K L ; ' `
inline constexpr std::uint8_t SCAN_BOTTOM_ROW = 0x2B;  // \ Z X C V B N M , . /
