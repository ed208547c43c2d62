// How the program ends. Alt-X is the player's own: its loops end and main
// hands the player's exit code to EndProgram. An ending signal (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM), or the terminal
// going away, is an end request: the keyboard offers it as Alt-X wherever
// the program looks for a key, so that every loop ends as on Alt-X, and the
// exit code is 128 + the signal. A program still running kEndGraceMs after
// it first saw the request (a loop that keeps dropping the key as
// type-ahead) is ended from the keyboard, through EndProgram too.
//
// EndProgram is the one way out, with one exception: a second ending signal
// ends the program at once from inside its handler, where nothing but
// async-signal-safe calls may run (the program's thread may be anywhere,
// inside curses, malloc or a lock a drive's thread holds), so the terminal
// is given back through the bytes made beforehand and nothing else is
// closed: a WAV file then keeps the header it last had (right as of at most
// a second before).
#pragma once

#include <signal.h>

#include <cstdint>

namespace host {

class Terminal;

inline constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// The signal that asked the program to end, 0 while none did.
int EndSignal();
// From an ending signal's handler (async-signal-safe): the first is the end
// request, and wakes the key wait; a second ends the program at once.
void EndSignalCame(int signo);
// The terminal has gone: an end request as by SIGHUP (unless one came
// before). The program goes on to end as it would on the signal.
void TerminalGone();

inline constexpr std::uint64_t kEndGraceMs = 1500;
// Called wherever the program looks for a key. With an end request, the
// first call starts the grace, and a call once it is over ends the program
// (EndProgram with exit code 0, so 128 + the signal). Without, nothing.
void EndIfOverdue();

// What EndProgram closes, set once at start-up: the terminal (given back
// first; nothing while none is set), then close, which closes the drives
// and their sinks, ends the threads behind them and writes the notes to
// standard error (nothing while none is set).
struct EndSteps {
  Terminal* terminal = nullptr;
  void (*close)() = nullptr;
};
void SetEndSteps(EndSteps steps);

// Ends the program: the terminal given back, the steps' close run,
// standard output and error flushed, and the process ended with
// programExitCode, or 128 + the signal after an end request. It ends with
// _exit, without running the destructors of static objects: a thread still
// blocked in a drive call or a lookup after the bound its owner waits for
// it is parked, and keeps using what it holds (its drive, the audio
// engine's core and source, the lookups' state) until the process is gone.
[[noreturn]] void EndProgram(int programExitCode);

}  // namespace host
