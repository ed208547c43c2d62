// Random settings files: every line is taken or is one line of error, and
// what is taken holds no byte a terminal or a C string would trip on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/setup/settings.h"

namespace {

// Calls abort rather than assert, so the checks still run in a build with NDEBUG.
void Expect(bool holds) {
  if (!holds) std::abort();
}

bool Clean(const std::string& text) {
  for (char c : text) {
    // Without the cast, a signed char from 0x80 up would be negative and fail as below 0x20. As it
    // is, UTF-8 such as 0xC3 0xA9 passes, while 0x1B, a newline or a NUL does not.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = "/home/u/.config/zembrovalithquarnex/config";
  host::Settings settings;
  std::string error;
  if (!host::ParseSettingsFile(text, path, "/home/u", settings, error)) {
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    Expect(!error.empty() && error.find('\n') == std::string::npos && error.rfind(path + " line ", 0) == 0);
    return 0;
  }
  for (const auto& [name, setting] : settings.values) {
    Expect(Clean(setting.value) && setting.where.rfind(path + " line ", 0) == 0);
    // A message that opens with the prefixed setting name must come back opening with the place it
    // was set.
    Expect(settings.Located(std::string(host::kSettingPrefix) + name + ": bad").rfind(setting.where + ": bad", 0) == 0);
  }
  for (const host::DriveAssignment& drive : settings.fileDrives)
    Expect(drive.letter >= 'A' && drive.letter <= 'Z' && !drive.target.empty() && Clean(drive.target));
  for (const std::string& warning : settings.warnings) Expect(Clean(warning));
  std::optional<std::vector<host::DriveAssignment>> table;
  // Once the file has parsed, turning its drives into a table may not fail.
  Expect(host::SettingsDrives(settings, "/home/u", table, error));
  Expect(table.has_value() == settings.fileGivesDrives);
  return 0;
}
