#include "host/console/program_end.h"

#include <unistd.h>

#include <cstdio>

#include "host/clock/steady_ms.h"
#include "host/console/terminal.h"
#include "host/console/terminal_signals.h"

namespace host {
namespace {

// Set from signal handlers; read by the keyboard.
volatile sig_atomic_t g_endSignal = 0;
// When the program first looked for a key after the end request (ms of the
// steady clock; 0: not yet). The program's thread only.
std::uint64_t g_endSeenMs = 0;
EndSteps g_steps;
bool g_ending = false;

}  // namespace

int EndSignal() { return g_endSignal; }

void EndSignalCame(int signo) {
  if (g_endSignal != 0) {
    // Asked twice: at once, and so only through what is safe in a handler.
    GiveTerminalBackNow();
    _exit(128 + signo);
  }
  g_endSignal = signo;
  Wake();
}

void TerminalGone() {
  if (g_endSignal == 0) g_endSignal = SIGHUP;
}

void EndIfOverdue() {
  if (g_endSignal == 0) return;
  const std::uint64_t now = SteadyMs();
  if (g_endSeenMs == 0) g_endSeenMs = now;
  if (now - g_endSeenMs >= kEndGraceMs) EndProgram(0);
}

void SetEndSteps(EndSteps steps) { g_steps = steps; }

void EndProgram(int programExitCode) {
  // Ending already (a close that came back here): no second round.
  if (g_ending) _exit(g_endSignal != 0 ? 128 + g_endSignal : programExitCode);
  g_ending = true;
  if (g_steps.terminal != nullptr) g_steps.terminal->Stop();
  if (g_steps.close != nullptr) g_steps.close();
  std::fflush(nullptr);
  const int signal = g_endSignal;
  _exit(signal != 0 ? 128 + signal : programExitCode);
}

}  // namespace host
