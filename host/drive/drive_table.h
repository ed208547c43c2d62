// Drive letters to drives, like the operating system's own assignment: by
// default J is the system's default CD-ROM drive and K, L, ... the further
// ones libcdio finds; ZEMBROVALITHQUARNEX_DRIVES replaces that table.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/audio_engine.h"
#include "host/drive/cdio_drive.h"
#include "host/drive/drive.h"
#include "os2/backends.h"

namespace host {

inline constexpr const char* kDrivesVariable = "ZEMBROVALITHQUARNEX_DRIVES";

struct DriveAssignment {
  char letter;         // upper case
  std::string target;  // a device path, an image path or "demo"
};

// Parses "J=/dev/sr1 K=~/music/album.cue L=demo". Entries are split at
// whitespace as a shell splits words, so a target with spaces is written
// in double quotes or with backslashes: J="~/Artist - Album.cue",
// J=~/Artist\ -\ Album.cue. A leading "~/" written plainly is HOME's.
// false and a one-line message naming the bad entry when it is malformed
// (out is then not to be used).
bool ParseDriveAssignments(const std::string& text, const std::string& home, std::vector<DriveAssignment>& out,
                           std::string& error);

// Whether a command-line argument names a disc image rather than a drive
// letter: an existing regular file whose name holds a '/' or ends in .cue,
// .toc or .nrg ("Artist - Album.cue", ./album, ~/rips/disc.toc).
bool NamesImageFile(const std::string& argument);
// Makes target drive J's, in place of what J was, or first when there was
// no J.
void PutInDriveJ(const std::string& target, std::vector<DriveAssignment>& assignments);

class HostDriveTable : public os2::DriveTable {
 public:
  void Assign(char letter, std::unique_ptr<Drive> drive, std::string target = {});
  os2::CdromDriver* Find(char letter) override { return FindDrive(letter); }
  Drive* FindDrive(char letter);
  bool Empty() const { return drives_.empty(); }
  void Clear() { drives_.clear(); }
  std::vector<char> Letters() const;
  std::string Target(char letter) const;

 private:
  struct Entry {
    std::unique_ptr<Drive> drive;
    std::string target;
  };
  std::map<char, Entry> drives_;
};

// The driver for a target: demo, a device, or a disc image.
// Virtual drives are made audible with the audio options when there are any;
// a device plays as realAudio says (without it, through its analogue output).
std::unique_ptr<Drive> MakeDriver(const std::string& target,
                                  const std::optional<audio::AudioEngine::Options>& audio = std::nullopt,
                                  const std::optional<CdioAudio>& realAudio = std::nullopt);
// J and on for the drives libcdio finds.
std::vector<DriveAssignment> DefaultAssignments();

}  // namespace host
