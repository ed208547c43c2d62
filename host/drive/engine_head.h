// Audible play through the sound engine (host/audio/audio_engine.h): the
// disc's audio (an image, the demo disc, a real drive read digitally) is
// read and heard, the head is what the listener hears, and play lasts
// until the range's last frame has been heard. Every call returns at once;
// none fails except a resume the engine cannot carry out.
#pragma once

#include <cstdint>
#include <memory>

#include "host/audio/audio_engine.h"
#include "host/drive/play_head.h"

namespace host {

class EngineHead : public PlayHead {
 public:
  // The engine is made with these options at the first play of a range,
  // and plays the audio of the last DiscChanged.
  explicit EngineHead(audio::AudioEngine::Options options);
  ~EngineHead() override;
  EngineHead(const EngineHead&) = delete;
  EngineHead& operator=(const EngineHead&) = delete;

  APIRET Play(std::uint32_t from, std::uint32_t to) override;
  APIRET End() override;
  APIRET Position(std::uint32_t& frame) override;
  APIRET Query(State& state) override;
  APIRET SetChannels(const ChannelControl& channels) override;
  APIRET QueryChannels(ChannelControl& channels) override;
  // A read in flight keeps the old audio until it returns; its frames are
  // thrown away.
  void DiscChanged(std::shared_ptr<audio::AudioSource> audio) override;
  // De-emphasis where the disc asks for it, and play on through its track
  // changes.
  void TocChanged(const DiscToc& toc) override;

  // The range of the last play, [rangeStart, rangeEnd): what another head
  // plays when this one cannot.
  std::uint32_t rangeStart() const { return rangeStart_; }
  std::uint32_t rangeEnd() const { return rangeEnd_; }

 protected:
  APIRET Pause() override;
  APIRET Continue() override;

 private:
  audio::AudioEngine& Engine();

  audio::AudioEngine::Options options_;
  std::shared_ptr<audio::AudioSource> audio_;
  std::vector<audio::FrameRange> emphasis_;
  std::vector<audio::FrameRange> tracks_;
  ChannelControl channels_;
  std::uint32_t rangeStart_ = 0;
  std::uint32_t rangeEnd_ = 0;
  // Last, so that it goes first: its reader may still hold the audio.
  std::unique_ptr<audio::AudioEngine> engine_;
};

}  // namespace host
