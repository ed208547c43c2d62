// The options a person or a script gives instead of a drive letter:
// --help, --version, --drives, --id [DRIVE] and --discid [DRIVE]. None
// needs a terminal.
#pragma once

// Whether the arguments ask for an option rather than the player.
bool IsOption(int argc, char** argv);
// Carries the option out (the drive table installed); the exit code.
int RunOption(int argc, char** argv);
