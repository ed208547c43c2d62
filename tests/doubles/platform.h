// A whole platform of doubles: an 80 x 25 screen in memory, a key script, a
// virtual clock and a recording drive as J. Installed for one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os2/backends.h"
#include "tests/doubles/memory_console.h"
#include "tests/doubles/recording_drive.h"
#include "tests/doubles/virtual_clock.h"

class PlatformTest : public ::testing::Test {
 protected:
  // A runaway program the drive notices is sent Alt-X like one the keyboard
  // notices.
  PlatformTest() : screen(80, 25), keyboard(clock), drive('J') {
    drive.OnRunaway([this] { keyboard.EndProgram(); });
    clock.OnSleep([this] { keyboard.TakeQueued(); });
  }
  void SetUp() override { Install(80, 25); }
  void TearDown() override;

  // A new screen of another size (also before starting the console).
  void Install(int columns, int rows);
  // Runs the player as with these arguments; its exit code.
  int RunPlayer(std::vector<std::string> args = {});

  MemoryScreen screen;
  VirtualClock clock;
  ScriptKeyboard keyboard;
  RecordingDrive drive;
  bool expectAllClosed = true;
};
