#include "host/setup/host_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/drive/drive_table.h"
#include "host/clock/real_clock.h"
#include "host/console/terminal.h"
#include "host/drive/virtual_drive.h"

namespace host {
namespace {

constexpr const char* kProgram = "zembrovalithquarnex";
constexpr const char* kFaultsVariable = "ZEMBROVALITHQUARNEX_FAULTS";
constexpr const char* kTraceVariable = "ZEMBROVALITHQUARNEX_TRACE";

Terminal g_terminal;
RealClock g_clock;
HostDriveTable g_drives;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "fail=10,stall=5": a share of requests in percent, milliseconds a request.
bool ParseFaults(const std::string& text, DriveFaults& faults, std::string& error) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    char* rest = nullptr;
    const long value = eq == std::string::npos ? -1 : std::strtol(item.c_str() + eq + 1, &rest, 10);
    const bool number = eq != std::string::npos && rest != nullptr && *rest == '\0' && rest != item.c_str() + eq + 1;
    if (key == "fail" && number && value >= 0 && value <= 100) {
      faults.failPercent = static_cast<int>(value);
    } else if (key == "stall" && number && value >= 0 && value <= 10000) {
      faults.stallMs = static_cast<int>(value);
    } else if (key == "seed" && number && value >= 0) {
      faults.seed = static_cast<unsigned>(value);
    } else {
      error = std::string(kFaultsVariable) + ": bad item '" + item + "' (expected fail=PERCENT,stall=MS)";
      return false;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

int InstallHostBackends() {
  std::vector<DriveAssignment> assignments;
  std::string error;
  const char* drives = std::getenv(kDrivesVariable);
  if (drives != nullptr) {
    if (!ParseDriveAssignments(drives, Env("HOME"), assignments, error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return 2;
    }
  } else {
    assignments = DefaultAssignments();
  }
  DriveFaults faults;
  if (!ParseFaults(Env(kFaultsVariable), faults, error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 2;
  }
  const std::string trace = Env(kTraceVariable);
  for (const DriveAssignment& a : assignments) {
    std::unique_ptr<os2::CdromDriver> driver = MakeDriver(a.target);
    if (auto* virtualDrive = dynamic_cast<VirtualDrive*>(driver.get())) {
      virtualDrive->SetFaults(faults);
      if (!trace.empty()) virtualDrive->SetTrace(trace);
    }
    g_drives.Assign(a.letter, std::move(driver));
  }
  if (!g_terminal.Start(error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  g_clock.AttachTerminal(&g_terminal);
  os2::InstallClock(&g_clock);
  os2::InstallDrives(&g_drives);
  os2::InstallKeyboard(&g_terminal);
  os2::InstallVideo(&g_terminal);
  return 0;
}

int FinishHost(int programExitCode) {
  os2::InstallDrives(nullptr);
  g_terminal.Stop();
  const int signal = Terminal::TerminatingSignal();
  return signal != 0 ? 128 + signal : programExitCode;
}

}  // namespace host
