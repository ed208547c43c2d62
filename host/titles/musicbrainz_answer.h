// What a MusicBrainz web service answer (/ws/2/discid, JSON, with
// inc=recordings+artist-credits) says a disc is called. The answer is
// untrusted: anything of the wrong type counts as missing, and texts are
// cleaned like every other title.
#pragma once

#include <string>
#include <string_view>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

enum class MusicBrainzPick {
  kFound,    // titles holds the release's
  kNone,     // no release fits the disc (titles then holds nothing of use)
  kNotJson,  // not an answer of the web service (titles untouched)
};

// The release to take: the first whose medium holds this disc id; else
// (an answer by table of contents) the medium with as many tracks whose
// table, or else track lengths, lies closest to the disc's. The album's
// title and performer are the release's and its artist credit, each
// track's from the medium's tracks (a track's own credit as its
// performer).
MusicBrainzPick TitlesFromMusicBrainz(std::string_view json, const std::string& discId, const DiscKey& key,
                                      DiscTitles& titles);

}  // namespace host
