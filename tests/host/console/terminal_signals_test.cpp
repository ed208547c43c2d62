// The terminal backend over a pseudo-terminal: how end signals reach the
// program as keys, and how a crash gives the terminal back. Each case runs
// in a child process of its own (the backend's signal handlers and the
// terminal are the process's).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/console/program_end.h"
#include "host/console/terminal.h"
#include "os2/scan_codes.h"
#include "tests/host/console/pty.h"

namespace {

bool IsEndKey(const KBDKEYINFO& key) {
  return key.chChar == 0 && key.chScan == SCAN_ALT_X && (key.fsState & KBDSTF_ALT) != 0;
}

// Started on the pty, with keys typed ahead, then asked to end by signo:
// the loop that drops type-ahead ends (taking the end key once), the key
// comes again after a sleep and to a blocking read, and the program ends
// with the signal's number.
void EndRequestSurvivesTheTypeAheadDrop(const Pty& pty, int signo) {
  pty.BecomeTerminal();
  host::Terminal terminal;
  std::string error;
  Require(terminal.Start(error), "the terminal does not start");
  pty.Type("ab");
  terminal.Nap(1000);  // until the typed keys are in
  KBDKEYINFO key{};
  Require(terminal.Peek(key) && key.chChar == 'a', "the typed key is not waiting");
  raise(signo);

  int dropped = 0;
  while (terminal.Peek(key)) {
    Require(terminal.Read(key, true), "a waiting key cannot be read");
    Require(IsEndKey(key), "a typed key came after the end request");
    Require(++dropped < 100, "the type-ahead drop never ends");
  }
  Require(dropped == 1, "the end request is not a key");
  Require(!terminal.Read(key, false), "a key without waiting after the end key was dropped");

  terminal.Nap(16);
  Require(terminal.Peek(key) && IsEndKey(key), "the end key is not back after a sleep");
  Require(terminal.Read(key, false) && IsEndKey(key), "the end key cannot be read after a sleep");
  Require(!terminal.Peek(key), "the end key is waiting twice");
  Require(terminal.Read(key, true) && IsEndKey(key), "a blocking read does not get the end key");
  Require(terminal.Read(key, true) && IsEndKey(key), "a second blocking read does not get the end key");

  terminal.Stop();
  Require(host::EndSignal() == signo, "the signal is not reported");
  std::fprintf(stderr, "ended\n");
  _exit(0);
}

TEST(TerminalSignals, EndRequestSurvivesTheTypeAheadDrop) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const struct termios before = pty.Modes();
    EXPECT_EXIT(EndRequestSurvivesTheTypeAheadDrop(pty, signo), testing::ExitedWithCode(0), "ended")
        << strsignal(signo);
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << strsignal(signo);
  }
}

// SIGPIPE does not end the program: the write reports the closed pipe.
void ClosedPipeIsAnError(const Pty& pty) {
  pty.BecomeTerminal();
  host::Terminal terminal;
  std::string error;
  Require(terminal.Start(error), "the terminal does not start");
  int fds[2];
  Require(pipe(fds) == 0, "no pipe");
  close(fds[0]);
  const char byte = 'x';
  Require(write(fds[1], &byte, 1) == -1 && errno == EPIPE, "the write to a closed pipe does not fail");
  raise(SIGPIPE);
  KBDKEYINFO key{};
  Require(!terminal.Peek(key), "SIGPIPE is heard as an end request");
  Require(host::EndSignal() == 0, "SIGPIPE ends the program");
  terminal.Stop();
  std::fprintf(stderr, "alive\n");
  _exit(0);
}

TEST(TerminalSignals, SigpipeIsIgnored) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_EXIT(ClosedPipeIsAnError(pty), testing::ExitedWithCode(0), "alive");
}

void OnCrashBefore(int) {
  const char text[] = "handler before ours\n";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
  _exit(42);
}

// Started on the pty (which it sets raw, cursor hidden), then crashed by
// signo; beforeHandler is installed first when given.
void Crash(const Pty& pty, int signo, void (*beforeHandler)(int)) {
  struct sigaction before {};
  sigemptyset(&before.sa_mask);
  before.sa_handler = beforeHandler != nullptr ? beforeHandler : SIG_DFL;
  sigaction(signo, &before, nullptr);
  pty.BecomeTerminal();
  host::Terminal terminal;
  std::string error;
  Require(terminal.Start(error), "the terminal does not start");
  VIOCURSORINFO hidden{14, 15, 1, VIO_CURSOR_HIDDEN};
  terminal.CursorChanged(0, 0, hidden);
  terminal.Flush();
  struct termios raw {};
  tcgetattr(STDIN_FILENO, &raw);
  Require((raw.c_lflag & ECHO) == 0, "the terminal is not raw");
  if (signo == SIGABRT)
    std::abort();
  else
    raise(signo);
  Fail("lived on after the crash");
}

TEST(TerminalSignals, CrashGivesTheTerminalBackThenDiesByTheSignal) {
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const struct termios before = pty.Modes();
    EXPECT_EXIT(Crash(pty, signo, nullptr), testing::KilledBySignal(signo), "") << strsignal(signo);
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << strsignal(signo) << ": tty modes not restored";
    const std::string out = pty.Output();
    const std::size_t hidden = out.rfind("\x1b[?25l");
    const std::size_t shown = out.rfind("\x1b[?25h\x1b[0 q");
    ASSERT_NE(hidden, std::string::npos) << strsignal(signo) << ": the cursor was never hidden";
    EXPECT_NE(shown, std::string::npos) << strsignal(signo) << ": cursor not shown in its normal shape";
    if (shown != std::string::npos) {
      EXPECT_GT(shown, hidden) << strsignal(signo);
      // The cursor at the start of the last row, for the shell's prompt.
      EXPECT_NE(out.find("\x1b[25;1H", shown), std::string::npos) << strsignal(signo);
    }
  }
}

TEST(TerminalSignals, CrashGoesOnToTheHandlerInstalledBefore) {
  for (int signo : {SIGSEGV, SIGABRT}) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const struct termios before = pty.Modes();
    EXPECT_EXIT(Crash(pty, signo, OnCrashBefore), testing::ExitedWithCode(42), "handler before ours")
        << strsignal(signo);
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << strsignal(signo) << ": tty modes not restored";
  }
}

}  // namespace
