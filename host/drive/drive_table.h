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

// Parses "J=/dev/sr1 K=~/music/album.cue L=demo". false and a one-line
// message naming the bad entry when it is malformed.
bool ParseDriveAssignments(const std::string& text, const std::string& home, std::vector<DriveAssignment>& out,
                           std::string& error);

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
