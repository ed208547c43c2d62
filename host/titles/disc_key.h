// What a title lookup needs of a disc: its CDDB identifier and its table of
// contents, from which MusicBrainz's disc id is worked out.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct DiscKey {
  std::uint32_t id = 0;                // the CDDB disc identifier
  int firstTrack = 1;                  // the number of the track offsets[0] starts
  std::vector<std::uint32_t> offsets;  // each track's start, absolute frames (the 150 of the lead-in counted)
  std::uint32_t seconds = 0;           // the lead-out, absolute frames / 75
  std::uint32_t leadOut = 0;           // the lead-out, absolute frames; 0 when not known
  // The last track is data: an enhanced CD, whose audio is a session of
  // its own (musicbrainz_disc_id.h).
  bool lastTrackData = false;
  bool operator==(const DiscKey&) const = default;
  bool operator<(const DiscKey& other) const {
    if (id != other.id) return id < other.id;
    if (lastTrackData != other.lastTrackData) return other.lastTrackData;
    if (seconds != other.seconds) return seconds < other.seconds;
    if (leadOut != other.leadOut) return leadOut < other.leadOut;
    if (firstTrack != other.firstTrack) return firstTrack < other.firstTrack;
    return offsets < other.offsets;
  }
};

// The track that holds an absolute frame, or 0 before the first.
int TrackAtFrame(const DiscKey& key, std::uint32_t frame);

}  // namespace host
