#include <string>

#include "app/command_line.h"
#include "host/console/program_end.h"
#include "host/drive/drive_table.h"
#include "host/setup/host_setup.h"
#include "player/program.h"

int main(int argc, char** argv) {
  if (const int rc = RefuseUnknownOptions(argc, argv); rc != 0) return rc;
  if (IsOption(argc, argv)) return RunOption(argc, argv);
  // An image named on the command line ("Artist - Album.cue") plays in
  // drive J: the player is handed J as its drive letter. Any other
  // argument is a drive letter, as ever.
  std::string image;
  char driveJ[] = "J";
  char* playerArgs[] = {argc > 0 ? argv[0] : nullptr, driveJ, nullptr};
  if (argc > 1 && argv[1] != nullptr && host::NamesImageFile(argv[1])) {
    image = argv[1];
    argc = 2;
    argv = playerArgs;
  }
  const char letter = argc > 1 && argv[1] != nullptr ? argv[1][0] : 'J';
  if (const int rc = host::InstallHostBackends(image, letter); rc != 0) host::EndProgram(rc);
  host::EndProgram(PlayerMain(argc, argv));
}
