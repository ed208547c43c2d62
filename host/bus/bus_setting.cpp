/*
 * Compares the text exactly, case included, so "On" is refused; error is written only on refusal.
 */
#include "host/bus/bus_setting.h"

namespace host {

std::optional<bool> ParseBusSetting(const std::string& value, std::string& error) {
  if (value.empty() || value == "on") return true;
  if (value == "off") return false;
  error = std::string(kBusVariable) + ": \"" + value + "\" is neither on nor off";
  return std::nullopt;
}

}  // namespace host
