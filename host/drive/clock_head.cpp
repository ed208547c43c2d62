/*
 * Derives the head from elapsed clock time, with no timer or thread to move it. Position, Query,
 * Pause and End call Advance first, so the end of a range takes effect when one of them next runs.
 * Play and Continue set a new base of frame and time for Advance to count from.
 */
#include "host/drive/clock_head.h"

#include "os2/backends.h"
#include "os2/red_book.h"

namespace host {

void ClockHead::Advance() {
  if (state_ != State::Playing) return;
  // Counting from a fixed base keeps rounding from adding up over many calls: 500 ms after frame
  // 1000 gives 1037.
  const std::uint64_t at = playFrom_ + (os2::ClockMs() - playSinceMs_) * FRAMES_PER_SECOND / 1000;
  if (at >= rangeEnd_) {
    position_ = rangeEnd_;
    state_ = State::Idle;
  } else {
    position_ = static_cast<std::uint32_t>(at);
  }
}

APIRET ClockHead::Play(std::uint32_t from, std::uint32_t to) {
  position_ = from;
  rangeEnd_ = to;
  playFrom_ = from;
  playSinceMs_ = os2::ClockMs();
  state_ = from < to ? State::Playing : State::Idle;
  return NO_ERROR;
}

APIRET ClockHead::Pause() {
  Advance();
  if (state_ == State::Playing) state_ = State::Paused;
  return NO_ERROR;
}

APIRET ClockHead::Continue() {
  if (state_ != State::Paused) return ERROR_DRV_GENERAL_FAILURE;
  state_ = State::Playing;
  // A fresh base leaves out the time spent paused.
  playFrom_ = position_;
  playSinceMs_ = os2::ClockMs();
  return NO_ERROR;
}

APIRET ClockHead::End() {
  Advance();
  state_ = State::Idle;
  return NO_ERROR;
}

APIRET ClockHead::Position(std::uint32_t& frame) {
  Advance();
  frame = position_;
  return NO_ERROR;
}

APIRET ClockHead::Query(State& state) {
  Advance();
  state = state_;
  return NO_ERROR;
}

APIRET ClockHead::SetChannels(const ChannelControl& channels) {
  channels_ = channels;
  return NO_ERROR;
}

APIRET ClockHead::QueryChannels(ChannelControl& channels) {
  channels = channels_;
  return NO_ERROR;
}

void ClockHead::DiscChanged(std::shared_ptr<audio::AudioSource> /*audio*/) {
  state_ = State::Idle;
  position_ = 0;
}

}  // namespace host
