// Where MusicBrainz lookups go, from ZEMBROVALITHQUARNEX_MUSICBRAINZ: "off",
// or the web service's base URL, http[s]://HOST[:PORT][/PATH] (the requests
// go to BASE/ws/2/...). Unset or empty: the public service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kMusicBrainzVariable = "ZEMBROVALITHQUARNEX_MUSICBRAINZ";
inline constexpr const char* kMusicBrainzDefault = "https://musicbrainz.org";

struct MusicBrainzSetting {
  bool off = false;
  std::string base = kMusicBrainzDefault;  // without a trailing slash
  bool operator==(const MusicBrainzSetting&) const = default;
};

// The setting a value names, or nullopt and a one-line error naming the
// variable.
std::optional<MusicBrainzSetting> ParseMusicBrainzSetting(std::string_view value, std::string& error);

}  // namespace host
