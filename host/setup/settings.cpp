/*
 * Gathers the settings from the file first and the environment second, so that a variable replaces
 * a file value of the same name. FileReader takes the file line by line, remembering the names and
 * drive letters that came earlier; the first bad line ends the reading, while unknown names only
 * collect warnings. The file's drives stay apart from the named values, and SettingsDrives later
 * chooses between them and the environment's. Each value carries the place it was given, which
 * Located puts into a later parser's error.
 */
#include "host/setup/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio/audio_setting.h"
#include "host/bus/bus_setting.h"
#include "host/drive/drive_faults.h"
#include "host/drive/real_drive_settings.h"
#include "host/titles/cddb_setting.h"
#include "host/titles/musicbrainz_setting.h"

extern char** environ;

namespace host {
namespace {

// ASCII only, whatever the locale: bytes outside a to z, UTF-8 ones included, pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, valid only as long as that is; all blanks give an
// empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsControl(char c) {
  // Unsigned, so that bytes from 0x80 up (UTF-8 in a path) do not turn negative and count as
  // control characters.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// Text from the file as a message may quote it: control bytes escaped, and
// cut short.
std::string Quoted(std::string_view text) {
  // Counts bytes taken from the text, not written: each escape makes four characters of one.
  constexpr std::size_t kMost = 40;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kMost; ++i) {
    if (IsControl(text[i]) || text[i] == '\t') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      out += escaped;
    } else {
      out.push_back(text[i]);
    }
  }
  if (text.size() > kMost) out += "...";
  return "'" + out + "'";
}

// The names' distance: letters changed, put in or left out.
std::size_t Distance(std::string_view a, std::string_view b) {
  // One row of the edit distance table: after round i, row[j] is the distance from the first i
  // letters of a to the first j of b. AUDO to AUDIO ends at 1, for the letter put in.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A leading ~/ of a path made home's; false when there is no home.
bool Homed(std::string& path, std::string_view prefix, const std::string& home) {
  // A path without prefix and ~/ at its start is left alone and counts as success, even with no
  // home.
  if (path.compare(0, prefix.size() + 2, std::string(prefix) + "~/") != 0) return true;
  if (home.empty()) return false;
  // Skips the prefix and the ~ but keeps the slash: wav:~/a.wav with home /home/u becomes
  // wav:/home/u/a.wav.
  path = std::string(prefix) + home + path.substr(prefix.size() + 1);
  return true;
}

bool KnownName(std::string_view upper) {
  const std::vector<std::string>& names = SettingNames();
  return std::find(names.begin(), names.end(), upper) != names.end();
}

// Reads the lines of one file; the state a line needs of those before it.
class FileReader {
 public:
  // Path, home, settings and error are kept as references, so they must outlive the reader.
  FileReader(const std::string& path, const std::string& home, Settings& settings, std::string& error)
      : path_(path), home_(home), settings_(settings), error_(error) {}

  bool Line(std::string_view line, int number) {
    number_ = number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Looked for before comments are skipped, so a NUL inside a comment line is refused too.
    if (line.find('\0') != std::string_view::npos) return Bad("a NUL byte: this is not a text file");
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return true;
    // The first = divides the line; later ones belong to the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return Bad("expected NAME = VALUE, e.g. audio = pulse");
    const std::string_view key = Trimmed(line.substr(0, eq));
    const std::string_view value = Trimmed(line.substr(eq + 1));
    for (char c : value) {
      if (IsControl(c)) return Bad("a control character in the value");
    }
    // The blank after the fifth letter tells "drive J" from "drives", whose sixth character is an
    // s. The key is trimmed, so something other than blanks follows.
    if (key.size() > 5 && LowerCase(key.substr(0, 5)) == "drive" && IsBlank(key[5]))
      return Drive(Trimmed(key.substr(5)), value);
    if (key.empty()) return Bad("no name before the =");
    for (char c : key) {
      if (!IsNameCharacter(c)) return Bad(Quoted(key) + " is not a setting's name");
    }
    const std::string name = UpperCase(key);
    // Taken before the check for names given twice, so several such lines add up; only a repeated
    // letter is an error.
    if (name == "DRIVES") return Drives(key, value);
    if (!KnownName(name)) {
      // The line is dropped with its value, and reading goes on.
      settings_.warnings.push_back(Here() + ": unknown setting " + Quoted(key) + " (did you mean '" +
                                   LowerCase(NearestSettingName(name)) + "'?)");
      return true;
    }
    if (const auto it = lines_.find(name); it != lines_.end())
      return Bad(Quoted(key) + " given twice (first on line " + std::to_string(it->second) + ")");
    lines_[name] = number;
    // Only these two settings have ~/ replaced here; for AUDIO it must follow wav: directly.
    std::string text(value);
    if ((name == "TRACE" && !Homed(text, "", home_)) || (name == "AUDIO" && !Homed(text, "wav:", home_)))
      return Bad("~/ without a home folder (HOME is not set)");
    settings_.values[name] = SettingValue{text, Here() + ": " + std::string(key)};
    return true;
  }

 private:
  std::string Here() const { return path_ + " line " + std::to_string(number_); }

  bool Bad(const std::string& why) {
    error_ = Here() + ": " + why;
    return false;
  }

  // Both ways of writing drives end here, so J on a drive line and again in a drives list is
  // caught as given twice.
  bool Add(const DriveAssignment& drive) {
    if (const auto it = driveLines_.find(drive.letter); it != driveLines_.end())
      return Bad(std::string("drive ") + drive.letter + " given twice (first on line " + std::to_string(it->second) +
                 ")");
    driveLines_[drive.letter] = number_;
    settings_.fileDrives.push_back(drive);
    return true;
  }

  // drive LETTER = TARGET
  bool Drive(std::string_view letter, std::string_view target) {
    // The length is tested first, so an empty letter is never indexed.
    if (letter.size() != 1 || Upper(letter[0]) < 'A' || Upper(letter[0]) > 'Z')
      return Bad("expected drive LETTER = TARGET, e.g. drive J = /dev/sr0");
    const char upper = Upper(letter[0]);
    if (target.empty()) return Bad(std::string("drive ") + upper + ": no target (a device, an image or demo)");
    std::string path(target);
    if (!Homed(path, "", home_)) return Bad("~/ without a home folder (HOME is not set)");
    settings_.fileGivesDrives = true;
    return Add(DriveAssignment{upper, path});
  }

  // drives = LETTER=TARGET ..., as the variable takes them.
  bool Drives(std::string_view key, std::string_view value) {
    std::vector<DriveAssignment> drives;
    std::string why;
    if (!ParseDriveAssignments(std::string(value), home_, drives, why)) {
      const std::string variable(kDrivesVariable);
      // The parser's errors may begin with the variable's name; the key as written in the file
      // takes its place, because that is what the user sees there.
      if (why.compare(0, variable.size(), variable) == 0) why = std::string(key) + why.substr(variable.size());
      return Bad(why);
    }
    // Set even when the list is empty, so that an empty table is told apart from none given.
    settings_.fileGivesDrives = true;
    for (const DriveAssignment& drive : drives) {
      if (!Add(drive)) return false;
    }
    return true;
  }

  const std::string& path_;
  const std::string& home_;
  Settings& settings_;
  std::string& error_;
  int number_ = 0;
  std::map<std::string, int> lines_;  // the line each setting is on
  std::map<char, int> driveLines_;
};

}  // namespace

// Built at the first call by cutting the prefix off each variable's name, so each of them must
// begin with it.
const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char* variable :
         {kDrivesVariable, audio::kAudioVariable, audio::kDeemphasisVariable, kSpeedVariable, kParanoiaVariable,
          kCddbVariable, kCddbHelloVariable, kMusicBrainzVariable, kBusVariable, kFaultsVariable, kTraceVariable})
      out.emplace_back(std::string_view(variable).substr(kSettingPrefix.size()));
    return out;
  }();
  return names;
}

std::string NearestSettingName(std::string_view name) {
  std::string upper = UpperCase(name);
  // A prefix typed in the file is cut off before comparing, or its length would swamp the
  // distance. The bare prefix stays whole.
  if (upper.compare(0, kSettingPrefix.size(), kSettingPrefix) == 0 && upper.size() > kSettingPrefix.size())
    upper.erase(0, kSettingPrefix.size());
  std::string nearest;
  std::size_t best = 0;
  for (const std::string& known : SettingNames()) {
    const std::size_t distance = Distance(upper, known);
    // Strictly less, so of equally near names the first in SettingNames wins.
    if (nearest.empty() || distance < best) {
      nearest = known;
      best = distance;
    }
  }
  return nearest;
}

std::string Settings::Value(std::string_view name) const {
  const auto it = values.find(std::string(name));
  return it != values.end() ? it->second.value : std::string();
}

std::string Settings::Located(const std::string& error) const {
  for (const auto& [name, setting] : values) {
    // The colon keeps a name from matching a longer one that begins with it.
    const std::string variable = std::string(kSettingPrefix) + name + ":";
    // One less than the length keeps the colon: the variable's name gives way to where, and the
    // rest of the message follows unchanged.
    if (error.compare(0, variable.size(), variable) == 0) return setting.where + error.substr(variable.size() - 1);
  }
  return error;
}

std::string SettingsFilePath(const char* xdgConfigHome, const char* home) {
  constexpr const char* kFile = "/zembrovalithquarnex/config";
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + kFile;
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config" + kFile;
  return {};
}

bool ParseSettingsFile(std::string_view text, const std::string& path, const std::string& home, Settings& settings,
                       std::string& error) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  FileReader reader(path, home, settings, error);
  int number = 0;
  // A last line without a newline is still read, and a final newline starts no further line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (!reader.Line(text.substr(0, end), ++number)) return false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

bool ReadSettingsFile(const std::string& path, const std::string& home, Settings& settings, std::string& error) {
  if (path.empty()) return true;
  // Not blocking: a FIFO put where the file should be is refused, not waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // A missing file or folder is no error: settings stays as it was.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file checked is the one read.
  bool read = fstat(fd, &st) == 0;
  if (!read) {
    error = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    read = false;
    error = path + ": not a regular file";
  }
  char block[4096];
  // The size is checked before each append, so text never exceeds the limit; exactly 64 KiB still
  // passes. An interrupted read is tried again.
  while (read) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = path + ": " + std::strerror(errno);
      read = false;
    } else if (got == 0) {
      break;
    } else if (text.size() + static_cast<std::size_t>(got) > kMostSettingsFileBytes) {
      error = path + ": larger than " + std::to_string(kMostSettingsFileBytes / 1024) + " KiB, not a settings file";
      read = false;
    } else {
      text.append(block, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  // A failed read is not parsed, so its error stands.
  return read && ParseSettingsFile(text, path, home, settings, error);
}

void ApplyEnvironment(const char* const* environment, Settings& settings) {
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.compare(0, kSettingPrefix.size(), kSettingPrefix) != 0) continue;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string variable(text.substr(0, eq));
    const std::string name = variable.substr(kSettingPrefix.size());
    // Letter case counts here, unlike in the file: the prefix followed by audio is unknown, and
    // the warning suggests AUDIO.
    if (KnownName(name)) {
      // Stored as given, with any ~/ still in it.
      settings.values[name] = SettingValue{std::string(text.substr(eq + 1)), variable};
    } else {
      settings.warnings.push_back("unknown variable " + variable + " (did you mean " + std::string(kSettingPrefix) +
                                  NearestSettingName(name) + "?)");
    }
  }
}

bool SettingsDrives(const Settings& settings, const std::string& home,
                    std::optional<std::vector<DriveAssignment>>& table, std::string& error) {
  table.reset();
  // DRIVES can be among the values only from the environment, since the file's goes to fileDrives.
  // Set to nothing, it still keeps the file's table out.
  if (const auto it = settings.values.find(std::string(kDrivesVariable).substr(kSettingPrefix.size()));
      it != settings.values.end()) {
    std::vector<DriveAssignment> drives;
    if (!ParseDriveAssignments(it->second.value, home, drives, error)) return false;
    table = std::move(drives);
  } else if (settings.fileGivesDrives) {
    table = settings.fileDrives;
  }
  return true;
}

bool ReadSettings(Settings& settings, std::string& error) {
  const char* home = std::getenv("HOME");
  // An unset HOME becomes an empty string, which Homed refuses only when a path needs it.
  const std::string homeFolder = home != nullptr ? home : "";
  if (!ReadSettingsFile(SettingsFilePath(std::getenv("XDG_CONFIG_HOME"), home), homeFolder, settings, error))
    return false;
  ApplyEnvironment(environ, settings);
  return true;
}

}  // namespace host
