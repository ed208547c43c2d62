/*
 * Works out a disc's MusicBrainz id and table string through libdiscid. The overload for a DiscKey
 * chooses which tracks and which lead-out count, then calls the other, which checks the table,
 * lays it out for libdiscid and copies the results out.
 */
#include "host/titles/musicbrainz_disc_id.h"

#include <discid/discid.h>

namespace host {

bool MusicBrainzDiscOf(int firstTrack, const std::vector<std::uint32_t>& starts, std::uint32_t leadOut,
                       MusicBrainzDisc& disc, std::string& why) {
  const int last = firstTrack + static_cast<int>(starts.size()) - 1;
  // Keeps the indexes below inside the array, whose last slot is track 99.
  if (starts.empty() || firstTrack < 1 || last > 99) {
    why = "no table of contents libdiscid takes";
    return false;
  }
  // offsets[0] is the lead-out, offsets[n] track n's start.
  int offsets[100] = {};
  offsets[0] = static_cast<int>(leadOut);
  for (std::size_t i = 0; i < starts.size(); ++i)
    offsets[static_cast<std::size_t>(firstTrack) + i] = static_cast<int>(starts[i]);
  DiscId* handle = discid_new();
  if (handle == nullptr) {
    why = "libdiscid is out of memory";
    return false;
  }
  const bool put = discid_put(handle, firstTrack, last, offsets) != 0;
  // These strings belong to the handle, so they are copied before discid_free.
  if (put) {
    disc.id = discid_get_id(handle);
    disc.toc = discid_get_toc_string(handle);
  } else {
    const char* message = discid_get_error_msg(handle);
    why = std::string("libdiscid: ") + (message != nullptr && message[0] != '\0' ? message : "a table it refuses");
  }
  discid_free(handle);
  return put;
}

bool MusicBrainzDiscOf(const DiscKey& key, MusicBrainzDisc& disc, std::string& why) {
  // A single track is not dropped, as audio would then be empty and have no back().
  if (!key.lastTrackData || key.offsets.size() < 2)
    return MusicBrainzDiscOf(key.firstTrack, key.offsets, key.leadOut, disc, why);
  std::vector<std::uint32_t> audio(key.offsets.begin(), key.offsets.end() - 1);
  const std::uint32_t data = key.offsets.back();
  // With data at 200000 and the last audio track at 180000, the lead-out is 188600. With that
  // track at 190000 the gap does not fit, and it is 200000.
  const std::uint32_t leadOut = data > audio.back() + kSessionGapFrames ? data - kSessionGapFrames : data;
  return MusicBrainzDiscOf(key.firstTrack, audio, leadOut, disc, why);
}

}  // namespace host
