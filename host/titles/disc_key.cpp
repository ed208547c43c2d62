/*
 * Finds a frame's track by scanning the starts; the last one not past it wins.
 */
#include "host/titles/disc_key.h"

namespace host {

int TrackAtFrame(const DiscKey& key, std::uint32_t frame) {
  int track = 0;
  for (std::size_t i = 0; i < key.offsets.size(); ++i) {
    if (key.offsets[i] <= frame) track = key.firstTrack + static_cast<int>(i);
  }
  return track;
}

}  // namespace host
