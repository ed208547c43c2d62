// How the program ends, over a pseudo-terminal: the one way out gives the
// terminal back before it closes the rest and ends with the right code;
// an end request that the program keeps dropping ends it after the grace;
// a second signal ends it at once. Each case runs in a child process.
#include "host/console/program_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/console/terminal.h"
#include "tests/host/console/pty.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

std::chrono::steady_clock::time_point g_asked;

// The close step: it runs after the terminal has been given back.
void Close() {
  struct termios modes {};
  tcgetattr(STDIN_FILENO, &modes);
  Require((modes.c_lflag & ECHO) != 0, "closing before the terminal is given back");
  const auto waited = std::chrono::steady_clock::now() - g_asked;
  std::fprintf(stderr, "closed after %lld ms\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
}

void StartOn(const Pty& pty, host::Terminal& terminal) {
  pty.BecomeTerminal();
  std::string error;
  Require(terminal.Start(error), "the terminal does not start");
  host::SetEndSteps({&terminal, Close});
}

void EndWith(const Pty& pty, int exitCode, int signo) {
  host::Terminal terminal;
  StartOn(pty, terminal);
  if (signo != 0) raise(signo);
  g_asked = std::chrono::steady_clock::now();
  host::EndProgram(exitCode);
}

TEST(ProgramEnd, EndsWithTheTerminalBackThenTheRestClosedAndItsCode) {
  const struct {
    int exitCode;
    int signo;
    int expected;
  } cases[] = {{0, 0, 0}, {3, 0, 3}, {0, SIGHUP, 129}, {0, SIGTERM, 143}};
  for (const auto& c : cases) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const struct termios before = pty.Modes();
    EXPECT_EXIT(EndWith(pty, c.exitCode, c.signo), testing::ExitedWithCode(c.expected), "closed")
        << "exit code " << c.exitCode << ", signal " << c.signo;
    EXPECT_TRUE(SameModes(pty.Modes(), before));
  }
}

// A loop that drops every key waiting (the end key too) and goes on with
// something else, never sleeping through the terminal.
void DropKeysForever(const Pty& pty) {
  host::Terminal terminal;
  StartOn(pty, terminal);
  raise(SIGTERM);
  g_asked = std::chrono::steady_clock::now();
  for (;;) {
    KBDKEYINFO key{};
    while (terminal.Peek(key)) terminal.Read(key, false);
    usleep(5000);
    Require(std::chrono::steady_clock::now() - g_asked < std::chrono::seconds(5), "never ended");
  }
}

TEST(ProgramEnd, AnEndRequestKeptDroppedEndsTheProgramAfterTheGrace) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const struct termios before = pty.Modes();
  // The grace is counted in whole milliseconds: 1499.x ms shows as 1499.
  EXPECT_EXIT(DropKeysForever(pty), testing::ExitedWithCode(128 + SIGTERM), "closed after 1(499|[5-9][0-9][0-9]) ms");
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

// Asked twice: the second signal ends the program from its handler, with
// the terminal given back and nothing else run.
void AskTwice(const Pty& pty, int signo) {
  host::Terminal terminal;
  StartOn(pty, terminal);
  raise(signo);
  std::fprintf(stderr, "asked once\n");
  std::fflush(stderr);
  raise(signo);
  Fail("lived on after the second signal");
}

TEST(ProgramEnd, ASecondSignalEndsItAtOnce) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const struct termios before = pty.Modes();
    EXPECT_EXIT(AskTwice(pty, signo), testing::ExitedWithCode(128 + signo),
                AllOf(HasSubstr("asked once"), Not(HasSubstr("closed"))))
        << strsignal(signo);
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << strsignal(signo);
  }
}

}  // namespace
