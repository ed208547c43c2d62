// The terminal backend over a pseudo-terminal: how often what was drawn
// reaches the terminal. Each case runs in a child process of its own (the
// terminal is the process's).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/console/terminal.h"
#include "tests/host/console/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// Draws the character at row 3, column 10.
void Draw(host::Terminal& terminal, char ch) {
  const os2::Cell cell{static_cast<std::uint8_t>(ch), 0x17};
  terminal.CellsChanged(3, 10, 1, &cell);
}

// The first change goes out at once; one drawn right after a refresh is
// held, and a wait longer than the spacing lets it out without another
// flush; what a key read makes goes out at once; what is held when the
// terminal is given back goes out then.
void RefreshesAreSpacedAndNothingIsLost(const Pty& pty) {
  pty.BecomeTerminal();
  host::Terminal terminal;
  std::string error;
  Require(terminal.Start(error), "the terminal does not start");
  pty.Output();

  Draw(terminal, 'w');
  terminal.Flush();
  Require(pty.Output().find('w') != std::string::npos, "the first change is not out at once");

  const auto refreshed = Clock::now();
  Draw(terminal, 'x');
  terminal.Flush();
  const std::string soon = pty.Output();
  // Only when the flush came within the spacing can it have held the cell.
  if (Clock::now() - refreshed < std::chrono::milliseconds(60))
    Require(soon.find('x') == std::string::npos, "a change right after a refresh is not held");
  terminal.Nap(400);
  Require((soon + pty.Output()).find('x') != std::string::npos, "a held change is not out after a long wait");

  Draw(terminal, 'y');
  terminal.Flush();  // out at once: the last refresh was long ago
  pty.Output();
  // What a key makes is shown at once, however soon after a refresh.
  pty.Type("k");
  terminal.Nap(1000);  // until the key is in
  KBDKEYINFO key{};
  Require(terminal.Read(key, false) && key.chChar == 'k', "the typed key is not read");
  Draw(terminal, 'v');
  terminal.Flush();
  Require(pty.Output().find('v') != std::string::npos, "what a key made waits for the next refresh");
  Draw(terminal, 'z');
  terminal.Flush();
  terminal.Stop();
  Require(pty.Output().find('z') != std::string::npos, "a held change is lost at the end");
  std::fprintf(stderr, "drawn\n");
  _exit(0);
}

TEST(TerminalRefresh, RefreshesAreSpacedAndNothingIsLost) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_EXIT(RefreshesAreSpacedAndNothingIsLost(pty), testing::ExitedWithCode(0), "drawn");
}

}  // namespace
