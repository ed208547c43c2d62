// A disc's MusicBrainz identifier and table of contents, through libdiscid
// (discid_put), from the table the player reads: real drives and images
// alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace host
