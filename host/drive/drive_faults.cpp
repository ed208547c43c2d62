/*
 * Turns a comma-separated list of key=value items into a DriveFaults. Items are cut off one at a
 * time and matched by key and range together, and the values gather in a local copy that reaches
 * the caller once the whole text has passed.
 */
#include "host/drive/drive_faults.h"

#include <cerrno>
#include <cstdlib>

namespace host {
namespace {

// A whole decimal number in [low, high], nothing else.
bool Number(const std::string& text, long low, long high, long& value) {
  // strtol would skip leading blanks and accept a sign, so the first character has to be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* rest = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &rest, 10);
  return errno == 0 && *rest == '\0' && value >= low && value <= high;
}

}  // namespace

bool ParseDriveFaults(const std::string& text, DriveFaults& faults, std::string& error) {
  DriveFaults parsed;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    long n = 0;
    if (key == "fail" && Number(value, 0, 100, n)) {
      parsed.failPercent = static_cast<int>(n);
    } else if (key == "stall" && Number(value, 0, 10000, n)) {
      parsed.stallMs = static_cast<int>(n);
    } else if (key == "seed" && Number(value, 0, 0xFFFFFFFFL, n)) {
      parsed.seed = static_cast<unsigned>(n);
    } else {
      error = std::string(kFaultsVariable) + ": bad item '" + item + "' (expected fail=PERCENT,stall=MS,seed=N)";
      return false;
    }
    // Steps over the comma: "fail=10,stall=5" moves at from 0 to 8 to 16, past the size of 15. One
    // trailing comma is therefore accepted, an empty item between two is not.
    at = end + 1;
  }
  faults = parsed;
  return true;
}

}  // namespace host
