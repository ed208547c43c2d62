// Where CDDB lookups go, from ZEMBROVALITHQUARNEX_CDDB: "off", HOST[:PORT]
// (the CDDB protocol, port 8880 by default) or http://HOST[:PORT]/PATH
// (CDDB over HTTP, port 80 by default). Unset or empty: gnudb's server.
// The greeting's user and host, from ZEMBROVALITHQUARNEX_CDDB_HELLO as
// USER@HOST (for servers that want a registered name): unset or empty,
// "anonymous" at "localhost".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kCddbVariable = "ZEMBROVALITHQUARNEX_CDDB";
inline constexpr const char* kCddbHelloVariable = "ZEMBROVALITHQUARNEX_CDDB_HELLO";

struct CddbSetting {
  enum class Kind { kOff, kCddbp, kHttp };
  Kind kind = Kind::kCddbp;
  std::string host = "gnudb.gnudb.org";
  std::uint16_t port = 8880;
  std::string path;  // kHttp: from the slash on
  std::string helloUser = "anonymous";
  std::string helloHost = "localhost";
  bool operator==(const CddbSetting&) const = default;
};

// The setting a value names, or nullopt and a one-line error.
std::optional<CddbSetting> ParseCddbSetting(std::string_view value, std::string& error);
// The greeting's user and host from a USER@HOST value into the setting;
// false and a one-line error when it is not one (the setting unchanged).
bool ParseCddbHello(std::string_view value, CddbSetting& setting, std::string& error);
// "host:port" or the URL, for notes.
std::string CddbServerName(const CddbSetting& setting);

}  // namespace host
