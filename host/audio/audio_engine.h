// Digital playback for a drive: a reader thread fills a ring of a few
// seconds of frames from the source, a writer thread applies the channel
// gains and feeds the sink. Every call returns at once (none waits for a
// read or a write), and the position reported is what the listener hears
// now, not what was read. The drive calls this from its single thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "host/audio/audio_clock.h"
#include "host/audio/audio_notes.h"
#include "host/audio/audio_sink.h"
#include "host/audio/audio_source.h"
#include "host/audio/channel_gains.h"
#include "host/audio/engine_core.h"

namespace host::audio {

class AudioEngine {
 public:
  struct Options {
    SinkOpener openSink;                // nothing: the silent sink
    std::shared_ptr<AudioNotes> notes;  // nothing: the engine keeps its own
    AudioClock* clock = nullptr;        // nothing: the steady clock
    EngineCore::Params params;
    // Called on an engine thread, without its lock, when a play ends by
    // itself (its last sample heard, or the source failing for good): the
    // program has a new state to see.
    std::function<void()> onEnded;
  };

  // How long the end waits for the reader and the writer to finish.
  static constexpr std::chrono::milliseconds kEndBound{90};

  explicit AudioEngine(Options options);
  // Play stops and both threads are joined, the writer after closing the
  // sink (a WAV file's header written). Returns within about kEndBound
  // even while a read or a write is blocked: a thread still blocked then is
  // parked, and finishes on its own with its own reference to what it uses
  // (the ring and the source; the writer also the sink, which then stays
  // open until its write comes back).
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // A disc change (nothing: no disc). Play stops; a read in flight keeps
  // the old source until it returns, and its frames are thrown away.
  void SetSource(std::shared_ptr<AudioSource> source);
  // Plays [startFrame, endFrame), absolute frames.
  void Play(std::uint32_t startFrame, std::uint32_t endFrame);
  // Resume goes on with the first sample not heard before the pause.
  void Pause();
  bool Resume();
  void Stop();
  void SetChannels(const Channels& channels);
  // The stretches of the disc mastered with pre-emphasis (PreEmphasizedRanges).
  void SetEmphasis(std::vector<FrameRange> ranges);
  // The disc's audio tracks (AudioTracks): a range that ends on the start
  // of the next one plays on into it (EngineCore::Play).
  void SetTracks(std::vector<FrameRange> tracks);
  Channels GetChannels();

  std::uint32_t HeardFrame();
  // From an accepted play until its last frame has been heard.
  bool Active();
  bool Paused();

  AudioNotes& notes() { return *notes_; }

 private:
  struct Shared;
  static void ReaderLoop(std::shared_ptr<Shared> shared);
  static void WriterLoop(std::shared_ptr<Shared> shared);

  std::shared_ptr<AudioNotes> notes_;
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace host::audio
