// What the desktop is shown of the player: the state the bus announces,
// learnt from the player's requests to its drive (player_watch.h).
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class PlaybackStatus { Stopped, Playing, Paused };

// The titles of the track playing, as UTF-8; empty where nothing says.
struct ShownTitles {
  std::string album;
  std::string albumArtist;
  std::string title;
  std::string artist;  // the track's own performer, when it has one
  bool operator==(const ShownTitles&) const = default;
};

struct PlayerView {
  // Stopped while no disc's table is known (the wait for a disc).
  PlaybackStatus status = PlaybackStatus::Stopped;
  int track = 0;                 // its number on the disc (a disc may start at any); 0 with no disc
  int tracks = 0;                // number of tracks on the disc
  std::uint32_t trackStart = 0;  // absolute frames
  std::uint32_t trackEnd = 0;    // the next track's start (the lead-out after the last)
  int volume = 100;              // the player's, 0-255
  ShownTitles titles;
  // Counts the plays that started within the track already playing (a
  // seek): each new one is announced as a jump.
  std::uint64_t seeks = 0;
  bool operator==(const PlayerView&) const = default;
};

// Where the head was at a moment, and whether it moves from there.
struct HeadSample {
  std::uint32_t frame = 0;  // absolute
  std::uint64_t atMs = 0;   // steady clock
  bool moving = false;
};

}  // namespace host
