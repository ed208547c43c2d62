#include "host/console/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "host/console/program_end.h"

namespace host {
namespace {

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
// The terminal is ours (between Start and Stop): a crash gives it back.
volatile sig_atomic_t g_holdingTerminal = 0;
int g_wakePipe[2] = {-1, -1};
struct termios g_savedModes;
bool g_haveSavedModes = false;

// What gives the terminal back when the program cannot go through curses
// (a second end signal, a crash): written from signal handlers, so made
// beforehand. The length is set last, once the bytes are in place.
char g_restoreBytes[512];
volatile sig_atomic_t g_restoreLength = 0;

// Faults after which the program cannot go on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_beforeCrashHandler[std::size(kCrashSignals)];
// A stack of its own for the crash handler, so that it also runs after a
// stack overflow (where none has been set up already, as a sanitizer does).
alignas(16) char g_crashStack[64 * 1024];

void OnEndSignal(int signo) {
  const int savedErrno = errno;
  EndSignalCame(signo);
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  g_resized = 1;
  Wake();
  errno = savedErrno;
}

// A stop from the terminal (Ctrl-Z): the terminal given back as it was
// found, the program stopped by the signal's own default action, and, once
// it goes on, the terminal's modes as they were before the stop and a note
// for the screen to be drawn anew (TakeContinued).
void OnSuspend(int signo) {
  const int savedErrno = errno;
  struct termios modes {};
  const bool held = g_holdingTerminal != 0 && tcgetattr(STDIN_FILENO, &modes) == 0;
  if (held) GiveTerminalBackNow();
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(signo, &sa, &ours);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signo);
  raise(signo);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  sigaction(signo, &ours, nullptr);
  if (held) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    g_continued = 1;
    Wake();
  }
  errno = savedErrno;
}

// A fault: the terminal back first, then what would have happened without
// us (the handler installed before ours, such as a sanitizer's report, or
// the default action: the program dies by the signal).
void OnCrash(int signo, siginfo_t* info, void* context) {
  if (g_holdingTerminal != 0) {
    g_holdingTerminal = 0;
    GiveTerminalBackNow();
  }
  std::size_t i = 0;
  while (i < std::size(kCrashSignals) && kCrashSignals[i] != signo) ++i;
  if (i == std::size(kCrashSignals)) return;
  const struct sigaction& before = g_beforeCrashHandler[i];
  sigaction(signo, &before, nullptr);
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signo, info, context);
    return;
  }
  if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signo);
    return;
  }
  struct sigaction fallback {};
  sigemptyset(&fallback.sa_mask);
  fallback.sa_handler = SIG_DFL;
  sigaction(signo, &fallback, nullptr);
  raise(signo);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, signo);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);  // the raised signal is delivered here, by its default action
}

}  // namespace

void InstallTerminalSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int s : kEndSignals) sigaction(s, &sa, nullptr);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  // Ctrl-Z, as ncurses would handle it; a handler of ours also keeps ncurses
  // from setting SIGTSTP's action twice at every refresh. A stop that was
  // ignored when the program started (no job control) stays ignored.
  struct sigaction before {};
  if (sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) {
    sa.sa_handler = OnSuspend;
    sigaction(SIGTSTP, &sa, nullptr);
  }

  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = g_crashStack;
    own.ss_size = sizeof g_crashStack;
    sigaltstack(&own, nullptr);
  }
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = OnCrash;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction& before = g_beforeCrashHandler[i];
    if (sigaction(kCrashSignals[i], nullptr, &before) != 0) continue;
    // A fault signal ignored by whoever started us stays ignored.
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(kCrashSignals[i], &crash, nullptr);
  }
}

bool SaveTerminalModes() {
  g_haveSavedModes = tcgetattr(STDIN_FILENO, &g_savedModes) == 0;
  return g_haveSavedModes;
}

void RestoreTerminalModes() {
  if (g_haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
}

void SetRestoreBytes(const std::string& bytes) {
  g_restoreLength = 0;
  const std::size_t n = std::min(bytes.size(), sizeof g_restoreBytes);
  std::memcpy(g_restoreBytes, bytes.data(), n);
  g_restoreLength = static_cast<sig_atomic_t>(n);
}

void HoldTerminal(bool held) { g_holdingTerminal = held ? 1 : 0; }

// Only async-signal-safe calls: tcsetattr and write.
void GiveTerminalBackNow() {
  RestoreTerminalModes();
  WriteAll(STDOUT_FILENO, g_restoreBytes, static_cast<std::size_t>(g_restoreLength));
}

void WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool OpenWakePipe(std::string& error) {
  if (g_wakePipe[0] >= 0) return true;
  if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wakePipe[0] = g_wakePipe[1] = -1;
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int WakeFd() { return g_wakePipe[0]; }

void Wake() {
  if (g_wakePipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wakePipe[1], &b, 1);
  }
}

void DrainWake() {
  if (g_wakePipe[0] < 0) return;
  char drain[64];
  while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
  }
}

bool TakeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

bool TakeResize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

}  // namespace host
