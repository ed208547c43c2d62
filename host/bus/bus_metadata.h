// What the bus says of the track playing, built from the player's view:
// the fields of the desktop's track metadata, times in microseconds.
// Pure functions; the bus service puts them into messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/bus/player_view.h"

namespace host {

struct TrackMetadata {
  std::string trackId;  // an object path: /org/zembrovalithquarnex/Track/N
  std::int64_t lengthUs = 0;
  std::string title;
  std::string album;
  std::string artist;  // the track's performer, else the album's; empty: none
  int trackNumber = 0;
  bool operator==(const TrackMetadata&) const = default;
};

// Nothing while no track is playing or paused.
std::optional<TrackMetadata> MetadataOf(const PlayerView& view);
std::string TrackIdOf(int track);

// Frames (75 a second) and microseconds, one way and the other.
std::int64_t MicrosecondsOfFrames(std::int64_t frames);
std::int64_t FramesOfMicroseconds(std::int64_t us);

// The player's volume (0-255) as the bus gives it, 0.0-1.0.
double BusVolume(int volume);
const char* StatusName(PlaybackStatus status);

// Where the head is at nowMs, within the view's track, in microseconds
// from its start: the sample, moved on by the time since when it moves,
// never before the track's start or past its end.
std::int64_t PositionUs(const PlayerView& view, const HeadSample& head, std::uint64_t nowMs);

// Where a seek by offsetUs from positionUs lands in a track lengthUs long,
// in microseconds from its start: never before the start; nothing at or
// past its end, where the next track is played instead. The offset is the
// caller's, any 64-bit number: the sum saturates.
std::optional<std::int64_t> SeekTargetUs(std::int64_t positionUs, std::int64_t offsetUs, std::int64_t lengthUs);

}  // namespace host
