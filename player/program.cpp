/*
 * Sets up the console before anything draws and enters the play loop only if the disc wait returns
 * above zero; the close and the cursor restore run either way.
 */
#include "player/program.h"

#include "cdrom/transport.h"
#include "player/disc_wait.h"
#include "player/drive_in_use.h"
#include "player/play_loop.h"
#include "screen/console.h"
#include "screen/helpers.h"

int PlayerMain(int argc, char** argv) {
  ConsoleStart();
  InitScreen();
  HideCursor();
  DriveLetter = argc > 1 && argv[1] != nullptr ? argv[1][0] : 'J';
  DriveHandle = -1;
  if (WaitForDiscInNewBox() > 0) PlayControlLoop();
  CdCloseDrive(DriveHandle);
  RestoreCursor();
  return 0;
}
