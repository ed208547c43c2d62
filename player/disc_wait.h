// The disc-wait screen and the disc information that follows it.
#pragma once

#include <cstdint>
#include <string>

// The two key-help lines, with '^' after each highlighted character.
extern const std::string KeyHelp[2];

// Polls the drive until it holds an audio disc (the handle, > 0) or the user
// quits with Alt-X (-1).
std::int32_t WaitForDisc();
