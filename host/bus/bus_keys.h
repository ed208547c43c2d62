// The keys a command from the bus becomes: every command goes through the
// player's own key table, as if typed. Pure functions, no state.
#pragma once

#include <cstdint>
#include <vector>

#include "os2/os2.h"

namespace host {

enum class BusCommand { Next, Previous, PlayPause, Play, Pause, Stop, Quit };

// The key the command presses.
KBDKEYINFO KeyOf(BusCommand command);
// Whether the key is to be pressed in this state: nothing while no disc is
// in (but Quit), Play only while paused, Pause and Stop only while not.
bool KeyWanted(BusCommand command, bool haveDisc, bool paused);

// Presses of the volume keys (5 a press; negative: down) that bring the
// player's volume from current (0-255) nearest to wanted (0.0-1.0 of 255)
// without going past either end, where the player's volume wraps.
int VolumeSteps(int current, double wanted);
// The key of one such step.
KBDKEYINFO VolumeKey(bool up);

// The seek-to key and the three number keys of the address (absolute
// frames) that follow it.
std::vector<KBDKEYINFO> SeekToKeys(std::uint32_t frame);

}  // namespace host
