// The stand-in's settings are comma-separated entries (ZQFAKECD_FAULTS,
// ZQFAKECD_TIMING): one walk over them for every setting.
#pragma once

#include <string>
#include <string_view>

namespace fakecd {

// Hands each non-empty entry of text to apply, which returns what is wrong
// with it or "". False at the first problem, with reason set to
// "\"entry\": problem"; the entries after it are not applied.
template <typename Apply>
bool ApplyEntries(std::string_view text, Apply apply, std::string& reason) {
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view entry = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (entry.empty()) continue;
    const std::string problem = apply(entry);
    if (!problem.empty()) {
      reason = "\"" + std::string(entry) + "\": " + problem;
      return false;
    }
  }
  return true;
}

}  // namespace fakecd
