/*
 * Feeds the engine core from a scripted source and steps the sink writer into a fake device, on
 * one virtual clock, so a test can tell which samples were played. A tick first completes and
 * starts reads, then steps the writer, then moves the clock 1 ms. The device has no thread: its
 * queue reaches the recording only when a call catches up with the clock. Samples encode their own
 * index, so the recording decodes back to positions.
 */
#include "tests/host/audio/engine_harness.h"

#include <algorithm>
#include <utility>

namespace audio_test {

std::int16_t PositionLeft(std::uint64_t sample) { return static_cast<std::int16_t>(sample & 0x7FFF); }
// Sample 100000 splits into left 1696 and right 3, which decode as 1696 + 3 * 32768. With 15 bits
// a side neither value is negative, and indexes repeat after 2^30.
std::int16_t PositionRight(std::uint64_t sample) { return static_cast<std::int16_t>((sample >> 15) & 0x7FFF); }
std::uint64_t DecodePosition(std::int16_t left, std::int16_t right) {
  return static_cast<std::uint64_t>(left & 0x7FFF) | static_cast<std::uint64_t>(right & 0x7FFF) << 15;
}

void PositionSource::Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) {
  ++reads;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t f = frame + i;
    ok[i] = true;
    // insert() reports true only when the frame is new to the set, so a failOnce frame fails its
    // first read and passes later ones.
    if (script_.failAlways.count(f) || (script_.failOnce.count(f) && failedOnce_.insert(f).second)) ok[i] = false;
    for (std::uint32_t s = 0; s < SAMPLES_PER_FRAME; ++s) {
      const std::uint64_t at = std::uint64_t{f} * SAMPLES_PER_FRAME + s;
      pcm[(std::size_t{i} * SAMPLES_PER_FRAME + s) * 2] = ok[i] ? PositionLeft(at) : 0;
      pcm[(std::size_t{i} * SAMPLES_PER_FRAME + s) * 2 + 1] = ok[i] ? PositionRight(at) : 0;
    }
  }
}

std::vector<std::uint64_t> Recording::Positions() const {
  std::vector<std::uint64_t> out(samples());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = DecodePosition(pcm[2 * i], pcm[2 * i + 1]);
  return out;
}

void FakeSink::Drain() {
  const std::int64_t now = clock_.NowUs();
  if (!running_ || queue_.empty()) {
    since_ = now;
    carry_ = 0;
    return;
  }
  // At 44100 samples a second, 1 ms is 44.1 samples: 44 play and the remainder is carried, so
  // every tenth such call plays 45 and no time is lost to rounding.
  const std::uint64_t micro = static_cast<std::uint64_t>(now - since_) * SAMPLES_PER_SECOND + carry_;
  since_ = now;
  carry_ = micro % 1000000;
  const std::size_t n = std::min<std::size_t>(queue_.size() / 2, micro / 1000000);
  recording_->pcm.insert(recording_->pcm.end(), queue_.begin(), queue_.begin() + static_cast<long>(2 * n));
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(2 * n));
  if (queue_.empty()) {
    running_ = false;  // ran dry: the next write finds it stopped
    underrunPending_ = true;
  }
}

SinkWrite FakeSink::Write(const std::int16_t* pcm, std::size_t samples) {
  ++writes;
  if (knobs_.eioForever) return {0, SinkStatus::Lost};
  if (knobs_.epipeForever) return {0, SinkStatus::Underrun};
  Drain();
  // An underrun is reported once and takes no samples. After it the queue must fill the whole
  // buffer again, or Start() be called, before anything plays.
  if (underrunPending_) {
    underrunPending_ = false;
    running_ = false;
    return {0, SinkStatus::Underrun};
  }
  const std::size_t n = std::min(samples, knobs_.buffer - queue_.size() / 2);
  queue_.insert(queue_.end(), pcm, pcm + 2 * n);
  if (!running_ && queue_.size() / 2 >= knobs_.buffer) {
    running_ = true;
    since_ = clock_.NowUs();
  }
  return {n, SinkStatus::Ok};
}

long FakeSink::Delay() {
  if (knobs_.eioForever) return -1;
  Drain();
  long d = static_cast<long>(queue_.size() / 2) + knobs_.extraDelay;
  if (knobs_.delayInPeriods) {
    // With a period of 2205, a delay of 2206 becomes 4410, while 0 stays 0.
    const long p = static_cast<long>(knobs_.period);
    d = (d + p - 1) / p * p;
  }
  if (knobs_.jitter > 0) {
    jitterSeed_ = jitterSeed_ * 6364136223846793005ull + 1442695040888963407ull;
    // For a jitter of 2, the remainder is 0 to 4, shifted to -2 to 2.
    d += static_cast<long>((jitterSeed_ >> 33) % static_cast<std::uint64_t>(2 * knobs_.jitter + 1)) - knobs_.jitter;
  }
  return std::max(0L, d);
}

void FakeSink::Drop() {
  if (beforeDrop) std::exchange(beforeDrop, nullptr)();
  // Samples due by now count as heard, so they are recorded before the rest is thrown away.
  Drain();
  ++drops;
  queue_.clear();
  running_ = false;
  underrunPending_ = false;
}

void FakeSink::Start() {
  Drain();
  if (!running_ && !queue_.empty()) {
    running_ = true;
    since_ = clock_.NowUs();
  }
}

namespace {
EngineCore::Params Ramps(EngineCore::Params params, bool ramps) {
  if (!ramps) params.rampSamples = 0;
  return params;
}
}  // namespace

Harness::Harness(PositionSource::Script script, FakeSink::Knobs k, EngineCore::Params params, bool retryable,
                 bool ramps)
    : core(Ramps(params, ramps), &notes),
      source(std::move(script), retryable),
      knobs(k),
      writer(
          mutex, core,
          [this](std::string& error) -> std::unique_ptr<AudioSink> {
            ++opens;
            if (openFails) {
              error = "fake: no such device";
              return nullptr;
            }
            // The sink copies the knobs, so changing the harness's own affects only later opens;
            // the recording is shared and runs on across sinks.
            return std::make_unique<FakeSink>(clock, recording, knobs);
          },
          clock, notes) {
  core.SetRetryable(retryable);
}

void Harness::Read() {
  // A read takes no time unless the script says it blocks.
  for (int guard = 0; guard < 64; ++guard) {
    if (inFlight_) {
      if (clock.now < readDoneAt_) break;
      std::vector<std::int16_t> pcm(std::size_t{inFlight_->count} * kValuesPerFrame);
      std::unique_ptr<bool[]> ok(new bool[inFlight_->count]);
      source.Read(inFlight_->frame, inFlight_->count, pcm.data(), ok.get());
      std::lock_guard lock(mutex);
      core.ReadDone(*inFlight_, pcm.data(), ok.get(), clock.now);
      inFlight_.reset();
    }
    std::lock_guard lock(mutex);
    inFlight_ = core.NextRead(clock.now);
    if (!inFlight_) break;
    // A 2500 us block begun at 1000000 ends at 1002500, so with 1000 us ticks its data arrives at
    // 1003000.
    readDoneAt_ = clock.now + source.BlockFor(inFlight_->frame, inFlight_->count);
  }
}

void Harness::Tick() {
  Read();
  // The writer, until it would wait.
  for (int guard = 0; guard < 64; ++guard) {
    ++writerSteps;
    if (writer.Step() != SinkWriter::Next::Again) break;
  }
  clock.now += 1000;
}

}  // namespace audio_test
