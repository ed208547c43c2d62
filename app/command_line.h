// The options a person or a script gives instead of a drive letter:
// --help, --version, --drives, --id [DRIVE] and --discid [DRIVE]. None
// needs a terminal.
#pragma once

// An argument that starts with '-' and is none of the options: one line
// naming it and the usage on standard error, and the exit code 2; 0 when
// every argument is an option or a drive (an image, a letter).
int RefuseUnknownOptions(int argc, char** argv);
// Whether the arguments ask for an option rather than the player.
bool IsOption(int argc, char** argv);
// Carries the option out (the drive table installed); the exit code.
int RunOption(int argc, char** argv);
