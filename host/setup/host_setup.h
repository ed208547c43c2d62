// The Linux backends installed behind the OS/2 calls for a real run.
#pragma once

namespace host {

// Installs the terminal, the clock and the drive table. 0, or the exit
// code to end with after a one-line message on standard error.
int InstallHostBackends();
// Gives the terminal back; the exit code to end with.
int FinishHost(int programExitCode);

}  // namespace host
