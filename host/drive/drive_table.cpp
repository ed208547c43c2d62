/*
 * Turns a configuration text, or the devices libcdio reports, into pairs of letter and target, and
 * makes and keeps the drives for them. ParseDriveAssignments takes entries from NextEntry until
 * the text runs out, and PutInDriveJ can change such a list afterwards. MakeDriver picks the kind
 * of drive from the target; HostDriveTable owns drives under upper-cased letters, so lookups work
 * in either case.
 */
#include "host/drive/drive_table.h"

#include <cdio/cdio.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "host/drive/cdio_drive.h"
#include "host/drive/virtual_drive.h"

namespace host {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasImageEnding(const std::string& name) {
  for (const char* ending : {".cue", ".toc", ".nrg"}) {
    const std::size_t n = std::strlen(ending);
    // The name must be longer than the ending, so a file called just ".cue" does not count.
    if (name.size() <= n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n; ++i)
      same =
          same && static_cast<char>(std::tolower(static_cast<unsigned char>(name[name.size() - n + i]))) == ending[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

namespace {

// The table's next entry, split as a shell splits words: whitespace ends
// an entry, a double-quoted part keeps its spaces (inside it a backslash
// escapes only '"' and itself), a backslash outside quotes takes the next
// character as it is. raw is the entry as written, for messages; tilde
// says that a leading "~/" was written plainly (quoted or escaped, it is a
// name). False with why set when a quote is not closed or the text ends in
// a lone backslash.
bool NextEntry(const std::string& text, std::size_t& at, std::string& raw, std::string& entry, bool& tilde,
               std::string& why) {
  raw.clear();
  entry.clear();
  tilde = false;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t from = at;
  bool quoted = false;
  while (at < text.size() && (quoted || !std::isspace(static_cast<unsigned char>(text[at])))) {
    const char c = text[at++];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && !quoted) {
      if (at >= text.size()) {
        raw = text.substr(from);
        why = "a backslash at the end";
        return false;
      }
      // Taken without looking at it, so an escaped space does not end the entry and an escaped
      // quote does not open a quoted part.
      entry += text[at++];
    } else if (c == '\\' && quoted && at < text.size() && (text[at] == '"' || text[at] == '\\')) {
      entry += text[at++];
    } else {
      // "J=~/" with the tilde written plainly, neither quoted nor escaped.
      if (entry.size() == 2 && c == '~' && !quoted) tilde = true;
      entry += c;
    }
  }
  raw = text.substr(from, at - from);
  if (quoted) {
    why = "a quote that is not closed";
    return false;
  }
  return true;
}

}  // namespace

bool ParseDriveAssignments(const std::string& text, const std::string& home, std::vector<DriveAssignment>& out,
                           std::string& error) {
  out.clear();
  std::size_t at = 0;
  std::string raw, entry, why;
  bool tilde = false;
  // Reads raw by reference, so the message names the entry NextEntry reached last; returning false
  // lets callers fail in one statement.
  auto bad = [&](const std::string& what) {
    error = std::string(kDrivesVariable) + ": bad entry '" + raw + "' (" + what + ")";
    return false;
  };
  while (true) {
    if (!NextEntry(text, at, raw, entry, tilde, why)) return bad(why);
    // Only the end of the text leaves raw empty. An entry written as a pair of quotes has an empty
    // entry but a raw of two characters, and is refused below.
    if (raw.empty()) break;
    const auto eq = entry.find('=');
    // The '=' must be the second character and something must follow it: "JK=demo", "=demo" and
    // "J=" are all refused.
    if (eq != 1 || !IsLetter(entry[0]) || eq + 1 >= entry.size())
      return bad("expected LETTER=TARGET, e.g. J=demo or J=\"~/Artist - Album.cue\"");
    const char letter = Upper(entry[0]);
    // Letters are compared after upper-casing, so "j=demo J=demo" fails at its second entry.
    for (const DriveAssignment& a : out) {
      if (a.letter == letter) return bad(std::string("drive ") + letter + " given twice");
    }
    std::string target = entry.substr(eq + 1);
    // The flag alone is not enough, since "J=~" sets it too; that target stays a plain "~". With
    // home "/home/u", "~/a.cue" drops its tilde and becomes "/home/u/a.cue".
    if (tilde && target.rfind("~/", 0) == 0) {
      if (home.empty()) return bad("HOME is not set");
      target = home + target.substr(1);
    }
    out.push_back(DriveAssignment{letter, target});
  }
  return true;
}

bool NamesImageFile(const std::string& argument) {
  const bool imageName = argument.find('/') != std::string::npos || HasImageEnding(argument);
  struct stat st {};
  // The name test comes first, so a bare word such as "demo" is not taken for an image even when a
  // file of that name exists. stat follows symbolic links, so a link to a regular file counts.
  return imageName && stat(argument.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void PutInDriveJ(const std::string& target, std::vector<DriveAssignment>& assignments) {
  for (DriveAssignment& a : assignments) {
    if (a.letter == 'J') {
      a.target = target;
      return;
    }
  }
  assignments.insert(assignments.begin(), DriveAssignment{'J', target});
}

void HostDriveTable::Assign(char letter, std::unique_ptr<Drive> drive, std::string target) {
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
  // Without audio options the virtual drive is handed back as it was made.
  const auto audible = [&audio](std::unique_ptr<VirtualDrive> drive) {
    if (audio) drive->SetAudio(*audio);
    return drive;
  };
  if (target == "demo") return audible(VirtualDrive::Demo());
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  // A missing path under /dev/ still becomes a real drive, so a device that is absent now is not
  // treated as an image file. Whatever else is neither a block nor a character device goes to the
  // image reader.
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
    // The assignment already holds its own copy of the string, so libcdio's can be released here.
    cdio_free(preferred);
  }
  // Letters run from J to Z, which leaves room for 17 drives; further devices are dropped.
  for (char** d = devices; d != nullptr && *d != nullptr && letter <= 'Z'; ++d) {
    // The default drive usually appears in the device list as well, and must not get a second
    // letter.
    bool known = false;
    for (const DriveAssignment& a : out) known = known || a.target == *d;
    if (!known) out.push_back(DriveAssignment{letter++, *d});
  }
  if (devices != nullptr) cdio_free_device_list(devices);
  return out;
}

}  // namespace host
