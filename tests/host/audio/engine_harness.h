// The engine's core and writer driven step by step on a virtual clock, with
// a source whose samples carry their own position and a sink that plays on
// that clock and records what a listener would hear.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/audio/audio_clock.h"
#include "host/audio/audio_format.h"
#include "host/audio/audio_notes.h"
#include "host/audio/audio_sink.h"
#include "host/audio/audio_source.h"
#include "host/audio/engine_core.h"
#include "host/audio/sink_writer.h"

namespace audio_test {

using namespace host::audio;

class VirtualAudioClock : public AudioClock {
 public:
  std::int64_t NowUs() override { return now; }
  void SleepUs(std::int64_t us) override { now += us; }
  std::int64_t now = 1000000;
};

// Each stereo sample carries its absolute sample index: left the low 15
// bits, right the next 15. Silence decodes as 0, which no played sample is.
std::int16_t PositionLeft(std::uint64_t sample);
std::int16_t PositionRight(std::uint64_t sample);
std::uint64_t DecodePosition(std::int16_t left, std::int16_t right);

class PositionSource : public AudioSource {
 public:
  struct Script {
    std::set<std::uint32_t> failOnce;               // frames whose first read fails
    std::set<std::uint32_t> failAlways;             // frames that never read
    std::map<std::uint32_t, std::int64_t> blockUs;  // a read that takes in this frame takes this long
  };
  explicit PositionSource(Script script = {}, bool retryable = true)
      : script_(std::move(script)), retryable_(retryable) {}
  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override;
  bool Retryable() const override { return retryable_; }
  std::int64_t BlockFor(std::uint32_t frame, std::uint32_t count) {
    auto it = script_.blockUs.lower_bound(frame);
    if (it == script_.blockUs.end() || it->first >= frame + count) return 0;
    const std::int64_t us = it->second;
    script_.blockUs.erase(it);
    return us;
  }
  int reads = 0;

 private:
  Script script_;
  bool retryable_;
  std::set<std::uint32_t> failedOnce_;
};

// What the listener heard, in order: one entry per sample.
struct Recording {
  std::vector<std::int16_t> pcm;
  std::size_t samples() const { return pcm.size() / 2; }
  std::vector<std::uint64_t> Positions() const;
};

// A device with a buffer that drains on the clock once it has been filled
// to its start threshold (or started), as ALSA's do; knobs make it misbehave.
class FakeSink : public AudioSink {
 public:
  struct Knobs {
    std::size_t buffer = 8820;
    std::size_t period = 2205;
    long extraDelay = 0;          // the device says this much more than it holds
    bool delayInPeriods = false;  // delay rounded up to whole periods
    long jitter = 0;              // delay off by up to this, either way
    bool epipeForever = false;
    bool eioForever = false;
    bool closesWhenIdle = false;  // a device, given back when nothing plays
  };
  FakeSink(AudioClock& clock, std::shared_ptr<Recording> recording, Knobs knobs)
      : clock_(clock), recording_(std::move(recording)), knobs_(knobs) {}

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  void Drop() override;
  void Start() override;
  std::string Name() const override { return "fake"; }
  bool ClosesWhenIdle() const override { return knobs_.closesWhenIdle; }
  bool DelayIsExact() const override { return knobs_.extraDelay == 0 && knobs_.jitter == 0 && !knobs_.delayInPeriods; }

  Knobs& knobs() { return knobs_; }
  // Run once, at the next drop, as the writer makes it (without the lock):
  // what another thread could do meanwhile.
  std::function<void()> beforeDrop;
  int writes = 0;
  int drops = 0;

 private:
  void Drain();
  AudioClock& clock_;
  std::shared_ptr<Recording> recording_;
  Knobs knobs_;
  std::vector<std::int16_t> queue_;
  bool running_ = false;
  bool underrunPending_ = false;
  std::int64_t since_ = 0;
  std::uint64_t carry_ = 0;
  std::uint64_t jitterSeed_ = 1;
};

class Harness {
 public:
  // Without level ramps unless `ramps`: most cases read positions back
  // from the samples, which a ramp scales.
  explicit Harness(PositionSource::Script script = {}, FakeSink::Knobs knobs = {}, EngineCore::Params params = {},
                   bool retryable = true, bool ramps = false);

  // One millisecond: the reader's and the writer's work, then the clock.
  void Tick();
  // The reader's work alone, as far as it goes without the clock.
  void Read();
  void RunMs(int ms) {
    for (int i = 0; i < ms; ++i) Tick();
  }
  // Runs until `done` holds, at most maxMs; returns whether it did.
  template <typename F>
  bool RunUntil(F done, int maxMs) {
    for (int i = 0; i < maxMs; ++i) {
      if (done()) return true;
      Tick();
    }
    return done();
  }
  std::uint32_t Head() {
    std::lock_guard lock(mutex);
    return core.HeardFrame(clock.now);
  }
  std::uint64_t HeadSample() {
    std::lock_guard lock(mutex);
    return core.HeardSample(clock.now);
  }
  bool Active() {
    std::lock_guard lock(mutex);
    core.Tick(clock.now);
    return core.Active();
  }
  void Play(std::uint32_t a, std::uint32_t b) {
    std::lock_guard lock(mutex);
    core.Play(a, b, clock.now);
  }
  void Pause() {
    std::lock_guard lock(mutex);
    core.Pause(clock.now);
  }
  bool Resume() {
    std::lock_guard lock(mutex);
    return core.Resume(clock.now);
  }
  // The sink as the writer holds it (nullptr when another took over).
  FakeSink* fake() const { return dynamic_cast<FakeSink*>(writer.sink()); }

  VirtualAudioClock clock;
  AudioNotes notes;
  std::mutex mutex;
  EngineCore core;
  PositionSource source;
  std::shared_ptr<Recording> recording = std::make_shared<Recording>();
  FakeSink::Knobs knobs;
  bool openFails = false;
  int opens = 0;
  int writerSteps = 0;
  SinkWriter writer;

 private:
  std::optional<EngineCore::ReadJob> inFlight_;
  std::int64_t readDoneAt_ = 0;
};

}  // namespace audio_test
