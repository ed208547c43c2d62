// The writer's side of the engine, one step at a time: it owns the sink,
// opens it at the first play, drops what it holds when a command makes it
// worthless, writes what the core hands out and reports what the sink took.
// A sink that will not open or is lost gives way to the clock (with a
// note): play goes on silently with nothing read or written; the real sink
// is tried again at a later play, at most every 10 s.
// The engine's writer thread loops over Step; tests call it directly.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/audio/audio_clock.h"
#include "host/audio/audio_format.h"
#include "host/audio/audio_notes.h"
#include "host/audio/audio_sink.h"
#include "host/audio/engine_core.h"

namespace host::audio {

class SinkWriter {
 public:
  enum class Next {
    Again,    // step again now
    Room,     // the sink is full: sleep UsUntilRoom (or until a command), then step
    Poll,     // playing, nothing to write: step again in a few ms
    Idle,     // nothing to do until a command or the start of play
    Command,  // play runs on the clock: nothing to do until a command
  };
  static constexpr std::int64_t kRetryRealSinkUs = 10000000;
  static constexpr std::size_t kRecentSamples = 4 * SAMPLES_PER_SECOND;  // more than any sink holds
  static constexpr std::int64_t kFadeOutUs = 50000;                      // a fade's time to be heard before a cork
  static constexpr std::int64_t kIdleCloseUs = 2000000;                  // corked this long, a device is closed

  SinkWriter(std::mutex& mutex, EngineCore& core, SinkOpener open, AudioClock& clock, AudioNotes& notes)
      : mutex_(mutex), core_(core), open_(std::move(open)), clock_(clock), notes_(notes) {}

  Next Step();
  // How long the sink needs before it has room again.
  std::int64_t UsUntilRoom() { return sink_ ? sink_->UsUntilRoom() : 0; }
  // While idle: how long until a corked device is to be closed (-1: none is).
  std::int64_t UsUntilIdleClose() const;
  AudioSink* sink() const { return sink_.get(); }
  bool fallback() const { return fallback_; }

 private:
  void OpenSink(std::int64_t now);
  // Keeps a job written whole, to fade out from where a drop cuts: the
  // last kRecentSamples written stay at hand, with no copy.
  void Keep(EngineCore::WriteJob&& job);
  // The sample written at this count of the sink's, or null if not kept.
  const std::int16_t* WrittenAt(std::uint64_t at) const;
  // After a drop that left `delay` unheard: writes the fall from the sample
  // being heard; returns how many samples it took.
  std::size_t FadeOutAfterDrop(long delay);

  std::mutex& mutex_;
  EngineCore& core_;
  SinkOpener open_;
  AudioClock& clock_;
  AudioNotes& notes_;

  std::unique_ptr<AudioSink> sink_;
  bool fallback_ = false;  // no sink: the clock stands in
  std::int64_t triedAt_ = 0;
  std::uint64_t sinkGen_ = 0;      // generation of what the sink holds
  std::uint64_t sinkWritten_ = 0;  // samples of that generation it took
  std::optional<EngineCore::WriteJob> pending_;
  std::size_t pendingDone_ = 0;
  bool tailStarted_ = false;
  bool corked_ = false;
  std::int64_t corkedAt_ = 0;
  struct Kept {
    std::uint64_t first = 0;  // the sink's count at its first sample
    std::vector<std::int16_t> pcm;
  };
  std::deque<Kept> kept_;     // the last jobs written whole, oldest first
  std::int64_t fadeAt_ = -1;  // when the last fade went out
  bool fadeStarted_ = false;  // the sink was told nothing plays, and nothing was written since
};

}  // namespace host::audio
