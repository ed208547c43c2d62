#include "player/program.h"

#include "cdrom/transport.h"
#include "player/disc_wait.h"
#include "player/play_loop.h"
#include "screen/console.h"
#include "screen/helpers.h"

char DriveLetter = 'J';
std::int32_t DriveHandle = -1;

void DrawTitleScreen() {
  SetWindow(1, 1, ScreenWidth, ScreenHeight);
  TextAttribute = 0x07;
  ClearWindow();
  TextAttribute = 0x1F;
  DrawFrame(1, 1, 1, ScreenWidth, 9);
  SetWindow(2, 2, static_cast<std::uint8_t>(ScreenWidth - 1), 8);
  ClearWindow();
  WriteStrAt(static_cast<std::uint8_t>(ScreenWidth - 21), 1, "Zembrovalithquarnex", 0x1A);
  WriteStrAt(static_cast<std::uint8_t>(ScreenWidth - 12), 2, ContactLine, 0x1A);
  TextAttribute = 0x17;
}

int PlayerMain(int argc, char** argv) {
  ConsoleStart();
  InitScreen();
  HideCursor();
  DrawTitleScreen();
  DriveLetter = argc > 1 && argv[1] != nullptr ? argv[1][0] : 'J';
  DriveHandle = -1;
  if (WaitForDisc() > 0) PlayControlLoop();
  CdCloseDrive(DriveHandle);
  RestoreCursor();
  return 0;
}
