/*
 * Builds the table of lettered drives. An assignment comes from parsed text or from the devices
 * libcdio reports, MakeDriver turns its target into a drive, and HostDriveTable owns the result
 * under an upper-case letter. The same Upper is applied when storing and when looking up, so case
 * never matters to callers.
 */
#include "host/drive/drive_table.h"

#include <cdio/cdio.h>
#include <sys/stat.h>

#include <sstream>

#include "host/drive/cdio_drive.h"
#include "host/drive/virtual_drive.h"

namespace host {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool ParseDriveAssignments(const std::string& text, const std::string& home, std::vector<DriveAssignment>& out,
                           std::string& error) {
  // On failure out keeps the entries accepted before the bad one, so it counts only when the
  // result is true.
  out.clear();
  std::istringstream in(text);
  std::string entry;
  while (in >> entry) {
    const auto eq = entry.find('=');
    // The sign must be at index 1, which also rules out npos and longer names. "J=" fails the last
    // test, since eq + 1 is 2, its size.
    if (eq != 1 || !IsLetter(entry[0]) || eq + 1 >= entry.size()) {
      error = std::string(kDrivesVariable) + ": bad entry '" + entry + "' (expected LETTER=TARGET, e.g. J=demo)";
      return false;
    }
    const char letter = Upper(entry[0]);
    for (const DriveAssignment& a : out) {
      if (a.letter == letter) {
        error = std::string(kDrivesVariable) + ": bad entry '" + entry + "' (drive " + letter + " given twice)";
        return false;
      }
    }
    std::string target = entry.substr(eq + 1);
    if (target.rfind("~/", 0) == 0) {
      if (home.empty()) {
        error = std::string(kDrivesVariable) + ": bad entry '" + entry + "' (HOME is not set)";
        return false;
      }
      // Drops only the tilde: home "/home/u" and "~/a.cue" give "/home/u/a.cue".
      target = home + target.substr(1);
    }
    out.push_back(DriveAssignment{letter, target});
  }
  return true;
}

void HostDriveTable::Assign(char letter, std::unique_ptr<Drive> drive, std::string target) {
  // A drive already under this letter is destroyed here, so pointers FindDrive gave out for it go
  // stale.
  drives_[Upper(letter)] = Entry{std::move(drive), std::move(target)};
}

Drive* HostDriveTable::FindDrive(char letter) {
  if (!IsLetter(letter)) return nullptr;
  auto it = drives_.find(Upper(letter));
  return it == drives_.end() ? nullptr : it->second.drive.get();
}

std::vector<char> HostDriveTable::Letters() const {
  std::vector<char> letters;
  for (const auto& [letter, entry] : drives_) letters.push_back(letter);
  return letters;
}

std::string HostDriveTable::Target(char letter) const {
  auto it = drives_.find(Upper(letter));
  return it == drives_.end() ? std::string() : it->second.target;
}

std::unique_ptr<Drive> MakeDriver(const std::string& target, const std::optional<audio::AudioEngine::Options>& audio,
                                  const std::optional<CdioAudio>& realAudio) {
  const auto audible = [&audio](std::unique_ptr<VirtualDrive> drive) {
    if (audio) drive->SetAudio(*audio);
    return drive;
  };
  if (target == "demo") return audible(VirtualDrive::Demo());
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  // stat follows symbolic links, so a link to a device node counts as a device. A path that does
  // not exist is still taken for a device when it starts with /dev/; other missing paths go to
  // Image.
  if ((exists && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))) || (!exists && target.rfind("/dev/", 0) == 0))
    return std::make_unique<CdioDrive>(target, realAudio.value_or(CdioAudio{}));
  return audible(VirtualDrive::Image(target));
}

std::vector<DriveAssignment> DefaultAssignments() {
  QuietLibcdio();
  std::vector<DriveAssignment> out;
  char** devices = cdio_get_devices(DRIVER_DEVICE);
  driver_id_t driver = DRIVER_DEVICE;
  char* preferred = cdio_get_default_device_driver(&driver);
  char letter = 'J';
  if (preferred != nullptr) {
    out.push_back(DriveAssignment{letter++, preferred});
    cdio_free(preferred);
  }
  // The default drive, if there is one, has taken J already; otherwise the first device found gets
  // it. Devices beyond Z are left out.
  for (char** d = devices; d != nullptr && *d != nullptr && letter <= 'Z'; ++d) {
    bool known = false;
    // The device list may name the default drive again: with /dev/sr0 as default and sr0 and sr1
    // listed, J is sr0 and K is sr1.
    for (const DriveAssignment& a : out) known = known || a.target == *d;
    if (!known) out.push_back(DriveAssignment{letter++, *d});
  }
  if (devices != nullptr) cdio_free_device_list(devices);
  return out;
}

}  // namespace host
