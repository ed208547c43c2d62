/*
 * Puts the fixture's doubles in as the platform backends and takes them out again before the
 * fixture dies, with the player run in between.
 */
#include "tests/doubles/platform.h"

#include "player/program.h"

void PlatformTest::Install(int columns, int rows) {
  screen = MemoryScreen(columns, rows);
  os2::InstallClock(&clock);
  os2::InstallKeyboard(&keyboard);
  os2::InstallDrives(&drive);
  os2::InstallVideo(&screen);
}

void PlatformTest::TearDown() {
  if (expectAllClosed) {
    EXPECT_EQ(os2::OpenHandleCount(), 0) << "drive handles left open";
  }
  os2::InstallIdle(nullptr);
  os2::InstallDrives(nullptr);
  os2::InstallVideo(nullptr);
  os2::InstallKeyboard(nullptr);
  os2::InstallClock(nullptr);
}

int PlatformTest::RunPlayer(std::vector<std::string> args) {
  args.insert(args.begin(), "zembrovalithquarnex");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted: without arguments args.size() is 1 and argv holds two
  // entries.
  argv.push_back(nullptr);
  return PlayerMain(static_cast<int>(args.size()), argv.data());
}
