// The program's settings, read once at start-up from two places: the
// settings file ($XDG_CONFIG_HOME/zembrovalithquarnex/config, else
// ~/.config/zembrovalithquarnex/config) and the environment. Each setting has
// one name: AUDIO is ZEMBROVALITHQUARNEX_AUDIO in the environment and
// "audio = pulse" (any letter case) in the file; the drive table is also
// written a drive a line there ("drive J = ~/rips/Artist - Album.cue"). A
// variable that is set, even to nothing, wins over the file.
//
// The file is outside input: bounded in size, read as bytes. A line the
// reader cannot take is an error naming the file and the line; a name it
// does not know is a warning naming the nearest one it knows, in the file
// and among the program's variables alike.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive/drive_table.h"

namespace host {

inline constexpr std::string_view kSettingPrefix = "ZEMBROVALITHQUARNEX_";
inline constexpr const char* kTraceVariable = "ZEMBROVALITHQUARNEX_TRACE";
// A settings file is a few lines; anything this large is not one.
inline constexpr std::size_t kMostSettingsFileBytes = 64 * 1024;

// Every setting's name without the prefix, in upper case: DRIVES, AUDIO, ...
const std::vector<std::string>& SettingNames();

// The known name nearest to a name the reader does not know (by letters
// changed, put in or left out, the letter case ignored).
std::string NearestSettingName(std::string_view name);

struct SettingValue {
  std::string value;
  // Where it came from, as a message begins: "ZEMBROVALITHQUARNEX_AUDIO", or
  // "/home/u/.config/zembrovalithquarnex/config line 3: audio".
  std::string where;
};

struct Settings {
  // By the name without the prefix, in upper case.
  std::map<std::string, SettingValue> values;
  // The file's drive table (its "drive J = TARGET" lines and its "drives ="
  // line, a leading ~/ made the home folder's), in the order written.
  std::vector<DriveAssignment> fileDrives;
  bool fileGivesDrives = false;  // even an empty "drives =" line
  // Names neither place knows: one line each, without the program's name.
  std::vector<std::string> warnings;

  // The setting's value; empty when it is not given.
  std::string Value(std::string_view name) const;
  // A parser's one-line error, which begins with the setting's variable name,
  // made to begin with where the value was given instead.
  std::string Located(const std::string& error) const;
};

// The settings file's path from XDG_CONFIG_HOME and HOME (either may be null
// or empty; a relative XDG_CONFIG_HOME is not used); empty when neither gives one.
std::string SettingsFilePath(const char* xdgConfigHome, const char* home);

// The text of a settings file into settings. Lines end in LF or CR LF; blank
// lines and lines whose first character other than a space is # are
// skipped; every other line is NAME = VALUE or drive LETTER = TARGET, spaces
// around the = and at the ends left out. A leading ~/ of a path (a drive's
// target, the trace, wav:~/) is home's. false with a one-line error naming
// path and the line (settings then not to be used).
bool ParseSettingsFile(std::string_view text, const std::string& path, const std::string& home, Settings& settings,
                       std::string& error);

// The settings file at path, read whole: none at all is no settings. false
// with a one-line error for a file that is not a regular file, is larger
// than kMostSettingsFileBytes, cannot be read, or has a bad line.
bool ReadSettingsFile(const std::string& path, const std::string& home, Settings& settings, std::string& error);

// The program's variables among environment ("NAME=value" strings, null
// ended) over the settings: each replaces what the file gave. An unknown
// one is a warning.
void ApplyEnvironment(const char* const* environment, Settings& settings);

// The drive table the settings give: the environment's drive table when the
// variable is set, else the file's when it has one, else nothing (the
// default table). false with a one-line error when malformed.
bool SettingsDrives(const Settings& settings, const std::string& home,
                    std::optional<std::vector<DriveAssignment>>& table, std::string& error);

// The file and then the process's environment, as the program reads them.
bool ReadSettings(Settings& settings, std::string& error);

}  // namespace host
