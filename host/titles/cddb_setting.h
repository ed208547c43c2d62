// Where CDDB lookups go, from ZEMBROVALITHQUARNEX_CDDB: "off", HOST[:PORT]
// (the CDDB protocol, port 8880 by default) or http://HOST[:PORT]/PATH
// (CDDB over HTTP, port 80 by default). Unset or empty: gnudb's server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kCddbVariable = "ZEMBROVALITHQUARNEX_CDDB";

struct CddbSetting {
  enum class Kind { kOff, kCddbp, kHttp };
  Kind kind = Kind::kCddbp;
  std::string host = "gnudb.gnudb.org";
  std::uint16_t port = 8880;
  std::string path;  // kHttp: from the slash on
  bool operator==(const CddbSetting&) const = default;
};

// The setting a value names, or nullopt and a one-line error.
std::optional<CddbSetting> ParseCddbSetting(std::string_view value, std::string& error);
// The setting from the environment, likewise.
std::optional<CddbSetting> CddbSettingFromEnvironment(std::string& error);
// "host:port" or the URL, for notes.
std::string CddbServerName(const CddbSetting& setting);

}  // namespace host
