// Faults a drive can be given for trying the player against a flaky drive:
// ZEMBROVALITHQUARNEX_FAULTS="fail=10,stall=5,seed=3".
#pragma once

#include <string>

namespace host {

inline constexpr const char* kFaultsVariable = "ZEMBROVALITHQUARNEX_FAULTS";

struct DriveFaults {
  int failPercent = 0;  // share of requests (opens included) that fail
  int stallMs = 0;      // time each request takes
  unsigned seed = 1;
  bool any() const { return failPercent > 0 || stallMs > 0; }
};

// false and a one-line message naming the bad item when the text is malformed.
bool ParseDriveFaults(const std::string& text, DriveFaults& faults, std::string& error);

}  // namespace host
