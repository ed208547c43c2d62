// The player's main program: start-up, the disc wait, the play-control
// loop and shutdown. The top of the program: nothing of the player's own
// includes it.
#pragma once

// Runs the whole program; the exit code.
int PlayerMain(int argc, char** argv);
