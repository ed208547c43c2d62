#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "host/setup/host_setup.h"
#include "player/program.h"

int main(int argc, char** argv) {
  if (IsOption(argc, argv)) return RunOption(argc, argv);
  if (const int rc = host::InstallHostBackends(); rc != 0) return rc;
  const int rc = host::FinishHost(PlayerMain(argc, argv));
  // Threads still blocked in a drive or a lookup are left to the system,
  // not to the destructors of what they use.
  std::fflush(nullptr);
  std::_Exit(rc);
}
