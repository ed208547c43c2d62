// The disc-wait screen and the disc information that follows it.
#pragma once

#include <cstdint>
#include <string>

// The two key-help lines, with '^' after each highlighted character.
extern const std::string KeyHelp[2];

// Polls the drive until it holds an audio disc (the handle, > 0) or the user
// quits with Alt-X (-1).
std::int32_t WaitForDisc();
// The title box drawn anew, then WaitForDisc in it: how the program first
// waits, and how it waits again for a disc that has gone.
std::int32_t WaitForDiscInNewBox();
// The playing-time line of the disc in DiscTable, as the disc information
// shows it once a disc has been found.
void DrawPlaytime();
