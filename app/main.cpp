/*
 * Hands options to RunOption; otherwise installs the host backends, runs the player and ends
 * through host::EndProgram.
 */
#include "app/command_line.h"
#include "host/console/program_end.h"
#include "host/setup/host_setup.h"
#include "player/program.h"

int main(int argc, char** argv) {
  if (IsOption(argc, argv)) return RunOption(argc, argv);
  if (const int rc = host::InstallHostBackends(); rc != 0) host::EndProgram(rc);
  host::EndProgram(PlayerMain(argc, argv));
}
