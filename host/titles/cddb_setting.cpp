/*
 * Parses and checks the text values that say which CDDB server to ask and how to greet it, and
 * names a server for notes. ParseCddbSetting tells the forms apart in a fixed order (empty, "off",
 * http, any other scheme, plain host) and leaves host and port to ParseHostPort. The checks matter
 * later, because host, path and greeting are put unescaped into protocol lines and HTTP requests.
 */
#include "host/titles/cddb_setting.h"

namespace host {
namespace {

bool HostNameIsValid(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '.' || host.front() == '-' || host.back() == '-') return false;
  for (char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '.' && c != '-') return false;
  }
  // Two dots in a row would mean an empty label; a single dot at the end is accepted.
  return host.find("..") == std::string_view::npos;
}

// "HOST" or "HOST:PORT" into the setting; false with the error.
bool ParseHostPort(std::string_view text, CddbSetting& setting, std::string& error) {
  const std::size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  if (!HostNameIsValid(host)) {
    error = "no host name in \"" + std::string(text) + "\"";
    return false;
  }
  setting.host = std::string(host);
  // The port stays as the caller set it, which is how each form keeps its own default.
  if (colon == std::string_view::npos) return true;
  const std::string_view port = text.substr(colon + 1);
  unsigned long value = 0;
  // Five digits at most keep value at or below 99999, so it cannot overflow before the range test.
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) {
    if (c < '0' || c > '9') digits = false;
    value = digits ? value * 10 + static_cast<unsigned long>(c - '0') : 0;
  }
  if (!digits || value == 0 || value > 65535) {
    error = "bad port \"" + std::string(port) + "\" (1-65535)";
    return false;
  }
  setting.port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::optional<CddbSetting> ParseCddbSetting(std::string_view value, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = std::string(kCddbVariable) + ": " + why + "; want off, HOST[:PORT] or http://HOST[:PORT]/PATH";
    return std::nullopt;
  };
  CddbSetting setting;
  if (value.empty()) return setting;
  if (value == "off") {
    setting.kind = CddbSetting::Kind::kOff;
    return setting;
  }
  std::string why;
  constexpr std::string_view kHttp = "http://";
  if (value.substr(0, kHttp.size()) == kHttp) {
    const std::string_view rest = value.substr(kHttp.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size())
      return fail("no path in \"" + std::string(value) + "\"");
    const std::string_view path = rest.substr(slash);
    for (char c : path) {
      // A blank or control character would break the request line, and the lookup adds its own "?"
      // and query after the path.
      if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || static_cast<unsigned char>(c) >= 0x7F)
        return fail("bad path \"" + std::string(path) + "\"");
    }
    setting.kind = CddbSetting::Kind::kHttp;
    // Set before ParseHostPort, so that a port in the URL replaces it.
    setting.port = 80;
    if (!ParseHostPort(rest.substr(0, slash), setting, why)) return fail(why);
    setting.path = std::string(path);
    return setting;
  }
  if (value.find("://") != std::string_view::npos) return fail("unknown scheme in \"" + std::string(value) + "\"");
  if (!ParseHostPort(value, setting, why)) return fail(why);
  return setting;
}

bool ParseCddbHello(std::string_view value, CddbSetting& setting, std::string& error) {
  if (value.empty()) return true;
  // The first @ divides, so a second one falls into the host and is refused there. Without any @
  // both parts are empty and fail.
  const std::size_t at = value.find('@');
  const std::string_view user = at == std::string_view::npos ? std::string_view() : value.substr(0, at);
  const std::string_view host = at == std::string_view::npos ? std::string_view() : value.substr(at + 1);
  bool plain = !user.empty() && user.size() <= 64;
  for (char c : user) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Blanks and '+' must stay out, since they separate the greeting's parts.
    plain = plain && (letter || c == '.' || c == '_' || c == '-');
  }
  if (!plain || !HostNameIsValid(host)) {
    error = std::string(kCddbHelloVariable) + ": \"" + std::string(value) +
            "\" is not USER@HOST (letters, digits, . _ - in the user, a host name after the @)";
    return false;
  }
  setting.helloUser = std::string(user);
  setting.helloHost = std::string(host);
  return true;
}

std::string CddbServerName(const CddbSetting& setting) {
  switch (setting.kind) {
    case CddbSetting::Kind::kOff:
      return "off";
    case CddbSetting::Kind::kHttp:
      return "http://" + setting.host + ":" + std::to_string(setting.port) + setting.path;
    case CddbSetting::Kind::kCddbp:
      break;
  }
  // The port is shown even when it is the default.
  return setting.host + ":" + std::to_string(setting.port);
}

}  // namespace host
