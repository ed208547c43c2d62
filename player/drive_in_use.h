// The drive the player uses: its letter and its open handle. The disc wait
// and the play-control loop open and close the drive; start-up sets the
// letter and closes whatever is left open at the end.
#pragma once

#include <cstdint>

// The drive letter in use, set once at start-up.
extern char DriveLetter;
// The open drive, -1 when none is open.
extern std::int32_t DriveHandle;
