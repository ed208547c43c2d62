// The terminal's side of signals: the handlers, what gives the terminal
// back from inside one (the tty modes saved at start and bytes made
// beforehand), the crash handler and the pipe that wakes a key wait. What
// an ending signal means is the program end's (program_end.h).
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Installs the handlers: the ending signals go to EndSignalCame, a resize
// is noted and wakes the key wait, a stop from the terminal gives the
// terminal back until the program goes on (when SIGTSTP's action is the
// default), SIGPIPE is ignored (a write to a closed
// pipe fails where it is made), and a fault gives the terminal back (when
// held) before it goes on as it would have without us. To be called before
// ncurses starts, so that it leaves these signals to us.
void InstallTerminalSignals();

// Saves the tty modes of standard input; false when it has none (nothing
// is restored then).
bool SaveTerminalModes();
void RestoreTerminalModes();

// The bytes that give the screen back without curses (attributes, keypad
// mode, cursor); kept beforehand, at most 512 of them (the rest is cut).
void SetRestoreBytes(const std::string& bytes);
// The terminal is the program's to give back after a fault.
void HoldTerminal(bool held);
// Saved modes back and the restore bytes written. Async-signal-safe.
void GiveTerminalBackNow();

// Writes all of it, going on after an interruption; gives up on an error.
// Async-signal-safe.
void WriteAll(int fd, const char* text, std::size_t length);

// The pipe that wakes the key wait. Open fails (with the reason in error)
// when no pipe can be made; Wake does nothing before it is open.
bool OpenWakePipe(std::string& error);
int WakeFd();
void Wake();  // async-signal-safe
void DrainWake();

// A resize has come since the last call.
bool TakeResize();
// The program has gone on after a stop from the terminal (Ctrl-Z) since the
// last call: the terminal's modes are back, the screen is to be drawn anew.
bool TakeContinued();

}  // namespace host
