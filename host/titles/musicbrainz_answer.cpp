#include "host/titles/musicbrainz_answer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace host {
namespace {

using Json = nlohmann::json;

// The reference points into object or at one shared null, so it must not outlive the parsed
// answer. Asking the null for a member gives null again, which is what lets calls nest.
const Json& Member(const Json& object, const char* name) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

std::string Text(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::int64_t Number(const Json& value, std::int64_t otherwise) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? otherwise
                                                                                    : static_cast<std::int64_t>(n);
  }
  return otherwise;
}

// The numbers of an answer are anything a 64-bit integer holds: the
// distances made of them saturate, so that no sum wraps round to a near one.
std::int64_t Plus(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

std::int64_t Apart(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference) || difference == std::numeric_limits<std::int64_t>::min())
    return std::numeric_limits<std::int64_t>::max();
  return std::llabs(difference);
}

// "Name & Other feat. Third": each credit's name and join phrase.
std::string Credit(const Json& credits) {
  std::string out;
  if (!credits.is_array()) return out;
  for (const Json& credit : credits) {
    out += Text(Member(credit, "name"));
    out += Text(Member(credit, "joinphrase"));
    // Past 640 bytes (4 * 160) the joining stops, since CleanTitle cuts the text to 160 anyway and
    // a huge credit list would only cost memory.
    if (out.size() > 4 * kMaxTitleBytes) break;
  }
  return out;
}

// How far a medium lies from the disc: the sum of the differences of its
// discs' tables (the closest disc), else of its tracks' lengths; max when
// it has neither, or another number of tracks. A fit by the number of
// tracks alone, or by numbers so far off that their sum saturates, is
// max - 1, the least of the fits.
std::int64_t Distance(const Json& medium, const DiscKey& key) {
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  const Json& tracks = Member(medium, "tracks");
  if (!tracks.is_array() || tracks.size() != key.offsets.size()) return kFar;
  std::int64_t best = kFar;
  const Json& discs = Member(medium, "discs");
  if (discs.is_array()) {
    for (const Json& disc : discs) {
      const Json& offsets = Member(disc, "offsets");
      if (!offsets.is_array() || offsets.size() != key.offsets.size()) continue;
      std::int64_t sum = key.leadOut == 0 ? 0 : Apart(Number(Member(disc, "sectors"), 0), key.leadOut);
      for (std::size_t i = 0; i < offsets.size(); ++i)
        sum = Plus(sum, Apart(Number(offsets[i], 0), static_cast<std::int64_t>(key.offsets[i])));
      best = std::min(best, std::min(sum, kFar - 1));
    }
  }
  if (best != kFar) return best;
  // Track lengths in milliseconds against the disc's, in frames.
  const std::int64_t end = key.leadOut != 0 ? key.leadOut : static_cast<std::int64_t>(key.seconds) * 75;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::int64_t next = i + 1 < key.offsets.size() ? key.offsets[i + 1] : end;
    const std::int64_t frames = next - static_cast<std::int64_t>(key.offsets[i]);
    const std::int64_t length = Number(Member(tracks[i], "length"), -1);
    if (length < 0) return kFar - 1;  // a fit by count alone, the least of them
    // Milliseconds to frames without a product that could overflow.
    sum = Plus(sum, Apart(length / 1000 * 75 + length % 1000 * 75 / 1000, frames));
  }
  return std::min(sum, kFar - 1);
}

bool HoldsDisc(const Json& medium, const std::string& discId) {
  const Json& discs = Member(medium, "discs");
  if (!discs.is_array()) return false;
  for (const Json& disc : discs) {
    if (Text(Member(disc, "id")) == discId) return true;
  }
  return false;
}

DiscTitles TitlesOf(const Json& release, const Json& medium, const DiscKey& key) {
  DiscTitles titles;
  titles.title = CleanTitle(Text(Member(release, "title")));
  titles.performer = CleanTitle(Credit(Member(release, "artist-credit")));
  const Json& tracks = Member(medium, "tracks");
  if (!tracks.is_array()) return titles;
  for (std::size_t i = 0; i < tracks.size() && i < key.offsets.size(); ++i) {
    const Json& track = tracks[i];
    // A track without a position takes its place in the list, counted from 1.
    const std::int64_t position = Number(Member(track, "position"), static_cast<std::int64_t>(i) + 1);
    // Positions outside the disc's track count are skipped, so that no title lands on a track the
    // disc does not have.
    if (position < 1 || position > static_cast<std::int64_t>(key.offsets.size())) continue;
    TrackTitle entry;
    entry.title = CleanTitle(Text(Member(track, "title")));
    if (entry.title.empty()) entry.title = CleanTitle(Text(Member(Member(track, "recording"), "title")));
    entry.performer = CleanTitle(Credit(Member(track, "artist-credit")));
    if (entry.performer.empty()) entry.performer = titles.performer;
    // Positions count from 1 whatever the disc's first track is: with firstTrack 2, position 3 is
    // track 4. A track without a title gets no entry, even if it has a performer.
    if (!entry.title.empty()) titles.tracks[key.firstTrack + static_cast<int>(position) - 1] = std::move(entry);
  }
  return titles;
}

}  // namespace

MusicBrainzPick TitlesFromMusicBrainz(std::string_view json, const std::string& discId, const DiscKey& key,
                                      DiscTitles& titles) {
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  const Json answer = Json::parse(json.begin(), json.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return MusicBrainzPick::kNotJson;
  const Json& releases = Member(answer, "releases");
  // An object with an error string and no releases is still the service speaking, so it counts as
  // no release rather than as a foreign answer.
  if (releases.is_null())
    return Member(answer, "error").is_string() ? MusicBrainzPick::kNone : MusicBrainzPick::kNotJson;
  if (!releases.is_array()) return MusicBrainzPick::kNotJson;
  for (const Json& release : releases) {
    const Json& media = Member(release, "media");
    if (!media.is_array()) continue;
    for (const Json& medium : media) {
      if (!HoldsDisc(medium, discId)) continue;
      titles = TitlesOf(release, medium, key);
      // The first medium with the id ends the search even when it yields no titles; the distance
      // pass is not tried then.
      return titles.Empty() ? MusicBrainzPick::kNone : MusicBrainzPick::kFound;
    }
  }
  // Both pointers go into answer, which lives until the return.
  const Json* bestRelease = nullptr;
  const Json* bestMedium = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const Json& release : releases) {
    const Json& media = Member(release, "media");
    if (!media.is_array()) continue;
    for (const Json& medium : media) {
      const std::int64_t distance = Distance(medium, key);
      // Strictly less: of equal distances the first release stays, and a medium at the maximum is
      // not taken at all.
      if (distance < best) {
        best = distance;
        bestRelease = &release;
        bestMedium = &medium;
      }
    }
  }
  if (bestMedium == nullptr) return MusicBrainzPick::kNone;
  titles = TitlesOf(*bestRelease, *bestMedium, key);
  return titles.Empty() ? MusicBrainzPick::kNone : MusicBrainzPick::kFound;
}

}  // namespace host
