/*
 * Defines the shared drive state, which starts with no open handle.
 */
#include "player/drive_in_use.h"

char DriveLetter = 'J';
std::int32_t DriveHandle = -1;
