/*
 * Turns the setting's text into a switched-off flag or a checked base URL. The parser cuts the
 * value into scheme, host, port and path, and hands each part after the scheme to its own check.
 * The first part to fail ends the parse with an error; success leaves the error string untouched.
 */
#include "host/titles/musicbrainz_setting.h"

namespace host {
namespace {

bool HostIsValid(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '-')
    return false;
  for (char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '.' && c != '-') return false;
  }
  return host.find("..") == std::string_view::npos;
}

bool PortIsValid(std::string_view port) {
  // Five digits at most keep the sum within 99999, so it cannot overflow; 65536 passes here and
  // fails the range below.
  if (port.empty() || port.size() > 5) return false;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool PathIsValid(std::string_view path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, bytes from 0x80 up are refused even where char is signed. A ? or #
    // would swallow the /ws/2/ path that follows the base.
    if (byte <= ' ' || byte >= 0x7F || c == '?' || c == '#' || c == '%' || c == '\\' || c == '"') return false;
  }
  return path.find("/../") == std::string_view::npos;
}

}  // namespace

std::optional<MusicBrainzSetting> ParseMusicBrainzSetting(std::string_view value, std::string& error) {
  MusicBrainzSetting setting;
  if (value.empty()) return setting;
  if (value == "off") {
    setting.off = true;
    return setting;
  }
  const auto fail = [&](const std::string& why) {
    error = std::string(kMusicBrainzVariable) + ": " + why + "; want off or http[s]://HOST[:PORT][/PATH]";
    return std::nullopt;
  };
  std::string_view rest;
  if (value.substr(0, 8) == "https://") {
    rest = value.substr(8);
  } else if (value.substr(0, 7) == "http://") {
    rest = value.substr(7);
  } else {
    return fail("\"" + std::string(value) + "\" is not a URL");
  }
  const std::size_t slash = rest.find('/');
  // With no slash, npos makes this all of rest. HOST:8080/mb gives HOST:8080 here and /mb as the
  // path.
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  const std::size_t colon = authority.find(':');
  if (!HostIsValid(authority.substr(0, colon))) return fail("no host name in \"" + std::string(value) + "\"");
  if (colon != std::string_view::npos && !PortIsValid(authority.substr(colon + 1)))
    return fail("bad port in \"" + std::string(value) + "\" (1-65535)");
  if (!PathIsValid(path)) return fail("bad path in \"" + std::string(value) + "\"");
  // Requests add their own slash, so /mb// is kept as /mb.
  std::string base(value);
  while (!base.empty() && base.back() == '/') base.pop_back();
  setting.base = base;
  return setting;
}

}  // namespace host
