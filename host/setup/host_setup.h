// The Linux backends installed behind the OS/2 calls for a real run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/titles/disc_key.h"

namespace host {

// Installs the drive table from the settings (the clock, too: the drives
// need one); for play, the drives also show the disc's titles. An image
// named on the command line (imageInJ) is drive J's, whatever the table
// says J is. 0, or the exit code to end with after a one-line message on
// standard error.
int InstallDriveTable(bool forPlay = false, const std::string& imageInJ = {});
// The drive table, the terminal and the clock, likewise, and what the end
// of the program closes (program_end.h); the wait screen of the player's
// drive letter says why when the table has no drive behind it. A failure
// leaves what was installed for EndProgram to close.
int InstallHostBackends(const std::string& imageInJ = {}, char letter = 'J');
// The letters of the drive table, in order, and what each stands for.
std::vector<char> DriveLetters();
std::string DriveTarget(char letter);
// Why the drive behind the letter holds no audio disc; empty when it holds
// one. For a letter without a drive, MissingDriveReason().
std::string DriveReason(char letter);
// Why a letter has no drive: none was found, the settings' table is empty,
// or it is not among the table's letters (which it names).
std::string MissingDriveReason();
// What reading the disc in the drive behind the letter remarked on; empty
// without such a drive or a disc.
std::vector<std::string> DriveNotes(char letter);
// The disc's table as the player last read it from the drive behind the
// letter (by track number, as the lookups send it); nothing before it has
// been read whole, or once the disc has gone.
std::optional<DiscKey> DriveTableRead(char letter);

}  // namespace host
