/*
 * Turns the player's view, which counts in disc frames, into the values the bus carries, and bus
 * times back into frames. No function here keeps state, so the results of two views can be
 * compared to find what changed.
 */
#include "host/bus/bus_metadata.h"

#include <algorithm>
#include <limits>

#include "os2/red_book.h"

namespace host {

// The player's own namespace: paths under /org/mpris are the interface's
// to give out (its NoTrack among them).
std::string TrackIdOf(int track) { return "/org/zembrovalithquarnex/Track/" + std::to_string(track); }

std::int64_t MicrosecondsOfFrames(std::int64_t frames) { return frames * 1'000'000 / FRAMES_PER_SECOND; }

// Both conversions cut off the remainder, so going there and back can land one frame lower: 1
// frame gives 13333 us, which gives back 0.
std::int64_t FramesOfMicroseconds(std::int64_t us) { return us * FRAMES_PER_SECOND / 1'000'000; }

std::optional<TrackMetadata> MetadataOf(const PlayerView& view) {
  if (view.status == PlaybackStatus::Stopped || view.track < 1) return std::nullopt;
  TrackMetadata m;
  m.trackId = TrackIdOf(view.track);
  m.lengthUs = view.trackEnd > view.trackStart
                   ? MicrosecondsOfFrames(static_cast<std::int64_t>(view.trackEnd - view.trackStart))
                   : 0;
  m.trackNumber = view.track;
  m.title = view.titles.title;
  if (m.title.empty()) m.title = "Track " + std::string(view.track < 10 ? "0" : "") + std::to_string(view.track);
  m.album = view.titles.album;
  m.artist = !view.titles.artist.empty() ? view.titles.artist : view.titles.albumArtist;
  return m;
}

double BusVolume(int volume) { return std::clamp(volume, 0, 255) / 255.0; }

const char* StatusName(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
    case PlaybackStatus::Stopped:
      break;
  }
  return "Stopped";
}

std::int64_t PositionUs(const PlayerView& view, const HeadSample& head, std::uint64_t nowMs) {
  if (view.status == PlaybackStatus::Stopped || view.trackEnd <= view.trackStart) return 0;
  std::int64_t frames = static_cast<std::int64_t>(head.frame) - view.trackStart;
  std::int64_t us = MicrosecondsOfFrames(frames);
  // A clock not past the sample adds nothing, since the unsigned difference would wrap. With the
  // head 150 frames into the track and a sample 500 ms old, the result is 2000000 + 500000 us.
  if (head.moving && nowMs > head.atMs) us += static_cast<std::int64_t>(nowMs - head.atMs) * 1000;
  const std::int64_t length = MicrosecondsOfFrames(static_cast<std::int64_t>(view.trackEnd - view.trackStart));
  return std::clamp<std::int64_t>(us, 0, length);
}

std::optional<std::int64_t> SeekTargetUs(std::int64_t positionUs, std::int64_t offsetUs, std::int64_t lengthUs) {
  std::int64_t target = 0;
  // The sum can only overflow in the direction of the offset, so its sign picks the limit: the
  // maximum then counts as past the end, the minimum becomes 0.
  if (__builtin_add_overflow(positionUs, offsetUs, &target))
    target = offsetUs > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  if (target >= lengthUs) return std::nullopt;
  return std::max<std::int64_t>(target, 0);
}

}  // namespace host
