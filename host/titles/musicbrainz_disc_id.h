// A disc's MusicBrainz identifier and table of contents, through libdiscid
// (discid_put), from the table the player reads: real drives and images
// alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/titles/disc_key.h"

namespace host {

struct MusicBrainzDisc {
  std::string id;   // 28 characters
  std::string toc;  // "FIRST LAST LEADOUT OFFSET...", as the web service's toc= takes it
};

// From the first track's number, each track's start and the lead-out, in
// absolute frames (the 150 of the lead-in counted). False, with libdiscid's
// reason, for a table it refuses (no tracks, more than 99, starts out of
// order or past the lead-out).
bool MusicBrainzDiscOf(int firstTrack, const std::vector<std::uint32_t>& starts, std::uint32_t leadOut,
                       MusicBrainzDisc& disc, std::string& why);

// The frames between an enhanced CD's audio session and its data track:
// the session's lead-out (90 s), the next session's lead-in (60 s) and the
// data track's pregap (2 s).
inline constexpr std::uint32_t kSessionGapFrames = 11400;

// A disc's identifier as MusicBrainz knows it. A disc whose last track is
// data (an enhanced CD) is known by its audio session, as libdiscid reads
// one from a drive: the tracks before the data track, with the lead-out
// kSessionGapFrames before the data track's start (or at its start, when
// the table has no room for the gap, as an image may not). False as above.
bool MusicBrainzDiscOf(const DiscKey& key, MusicBrainzDisc& disc, std::string& why);

}  // namespace host
