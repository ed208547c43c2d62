// Whether the player shows itself on the desktop's session bus:
// ZEMBROVALITHQUARNEX_MPRIS, "on" (or unset, or empty) or "off".
#pragma once

#include <optional>
#include <string>

namespace host {

inline constexpr const char* kBusVariable = "ZEMBROVALITHQUARNEX_MPRIS";

// True for on, false for off; nothing, with one line in error naming the
// variable and the value, for anything else.
std::optional<bool> ParseBusSetting(const std::string& value, std::string& error);

}  // namespace host
