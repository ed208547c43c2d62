// The player's main program: start-up, the title box and shutdown.
#pragma once

#include <cstdint>

// The drive letter in use, set once at start-up.
extern char DriveLetter;
// The open drive, -1 when none is open.
extern std::int32_t DriveHandle;

// The text of the contact line under the title (10 characters).
inline constexpr const char* ContactLine = "zq@example";

void DrawTitleScreen();
// Runs the whole program; the exit code.
int PlayerMain(int argc, char** argv);
