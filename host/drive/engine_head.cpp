/*
 * Plays ranges through a sound engine that is made only when a range is first played. Channels,
 * source, emphasis and track ranges are kept here as well as passed on, so what is set before the
 * engine exists reaches it when Engine makes it. Until then the head reports Idle at the range's
 * start.
 */
#include "host/drive/engine_head.h"

#include <algorithm>

#include "host/audio/track_runs.h"
#include "host/drive/engine_channels.h"

namespace host {

EngineHead::EngineHead(audio::AudioEngine::Options options) : options_(std::move(options)) {}

EngineHead::~EngineHead() { engine_.reset(); }

audio::AudioEngine& EngineHead::Engine() {
  if (!engine_) {
    engine_ = std::make_unique<audio::AudioEngine>(options_);
    engine_->SetChannels(GainsOf(channels_));
    engine_->SetSource(audio_);
    engine_->SetEmphasis(emphasis_);
    engine_->SetTracks(tracks_);
  }
  return *engine_;
}

APIRET EngineHead::Play(std::uint32_t from, std::uint32_t to) {
  rangeStart_ = from;
  rangeEnd_ = to;
  // An empty range does not create an engine; it only stops one that exists.
  if (from < to)
    Engine().Play(from, to);
  else if (engine_)
    engine_->Stop();
  return NO_ERROR;
}

APIRET EngineHead::Pause() {
  if (engine_) engine_->Pause();
  return NO_ERROR;
}

APIRET EngineHead::Continue() { return engine_ && engine_->Resume() ? NO_ERROR : ERROR_DRV_GENERAL_FAILURE; }

APIRET EngineHead::End() {
  if (engine_) engine_->Stop();
  return NO_ERROR;
}

APIRET EngineHead::Position(std::uint32_t& frame) {
  // Until the first frame of a new range is heard, the head is at its start.
  const std::uint32_t heard = engine_ ? engine_->HeardFrame() : rangeStart_;
  // Heard frames can still belong to an earlier range: with 400 heard and a range of 1000 to 2000,
  // the answer is 1000.
  frame = std::clamp(heard, rangeStart_, rangeEnd_);
  return NO_ERROR;
}

APIRET EngineHead::Query(State& state) {
  if (engine_ && engine_->Active())
    state = State::Playing;
  else if (engine_ && engine_->Paused())
    state = State::Paused;
  else
    state = State::Idle;
  return NO_ERROR;
}

APIRET EngineHead::SetChannels(const ChannelControl& channels) {
  channels_ = channels;
  if (engine_) engine_->SetChannels(GainsOf(channels));
  return NO_ERROR;
}

APIRET EngineHead::QueryChannels(ChannelControl& channels) {
  channels = channels_;
  return NO_ERROR;
}

void EngineHead::DiscChanged(std::shared_ptr<audio::AudioSource> audio) {
  audio_ = std::move(audio);
  // The old disc's ranges must not be applied to the new audio; TocChanged supplies the new ones.
  emphasis_.clear();
  tracks_.clear();
  // With both ends at zero, the clamp in Position gives frame 0 whatever the engine last heard.
  rangeStart_ = 0;
  rangeEnd_ = 0;
  if (engine_) {
    engine_->SetSource(audio_);
    engine_->SetEmphasis({});
    engine_->SetTracks({});
  }
}

void EngineHead::TocChanged(const DiscToc& toc) {
  emphasis_ = audio::PreEmphasizedRanges(toc);
  tracks_ = audio::AudioTracks(toc);
  if (engine_) {
    engine_->SetEmphasis(emphasis_);
    engine_->SetTracks(tracks_);
  }
}

}  // namespace host
