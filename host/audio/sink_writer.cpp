#include "host/audio/sink_writer.h"

#include <algorithm>
#include <vector>

#include <utility>
#include "host/audio/level_ramp.h"

namespace host::audio {

void SinkWriter::OpenSink(std::int64_t now) {
  triedAt_ = now;
  std::string error;
  std::unique_ptr<AudioSink> sink = open_ ? open_(error) : nullptr;
  if (sink) {
    sink_ = std::move(sink);
    corked_ = false;
    {
      std::lock_guard lock(mutex_);
      core_.SetExactDelay(sink_->DelayIsExact());
    }
    if (std::exchange(fallback_, false)) {
      std::lock_guard lock(mutex_);
      core_.SinkReplaced(clock_.NowUs());
    }
    return;
  }
  if (!fallback_) {
    notes_.Add("no sound output (" + (error.empty() ? std::string("none configured") : error) + "); playing silently");
    fallback_ = true;
    std::lock_guard lock(mutex_);
    core_.RunOnClock(clock_.NowUs());
  }
}

void SinkWriter::Keep(EngineCore::WriteJob&& job) {
  // Its samples were the last the sink took.
  kept_.push_back({sinkWritten_ - job.samples, std::move(job.pcm)});
  // Only what lies within kRecentSamples of the end can be asked for.
  while (!kept_.empty() && kept_.front().first + kept_.front().pcm.size() / 2 + kRecentSamples <= sinkWritten_)
    kept_.pop_front();
}

const std::int16_t* SinkWriter::WrittenAt(std::uint64_t at) const {
  for (const Kept& k : kept_)
    if (at >= k.first && at < k.first + k.pcm.size() / 2) return k.pcm.data() + 2 * (at - k.first);
  // The pending job's written part is the last the sink took.
  if (pending_ && at >= sinkWritten_ - pendingDone_ && at < sinkWritten_)
    return pending_->pcm.data() + 2 * (at - (sinkWritten_ - pendingDone_));
  return nullptr;
}

std::size_t SinkWriter::FadeOutAfterDrop(long delay) {
  const std::size_t ramp = core_.RampSamples();
  if (delay <= 0 || ramp == 0) return 0;
  const std::uint64_t held = std::min<std::uint64_t>(static_cast<std::uint64_t>(delay), sinkWritten_);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(held, ramp));
  std::vector<std::int16_t> fade(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int16_t* sample = WrittenAt(sinkWritten_ - held + i);
    if (sample == nullptr) return 0;  // no longer at hand
    fade[2 * i] = sample[0];
    fade[2 * i + 1] = sample[1];
  }
  FadeOut(fade.data(), n, ramp);
  const SinkWrite result = sink_->Write(fade.data(), n);
  if (result.status != SinkStatus::Ok) return 0;
  fadeAt_ = clock_.NowUs();
  fadeStarted_ = false;
  return result.accepted;
}

std::int64_t SinkWriter::UsUntilIdleClose() const {
  if (!sink_ || !corked_ || !sink_->ClosesWhenIdle()) return -1;
  return std::max<std::int64_t>(corkedAt_ + kIdleCloseUs - clock_.NowUs(), 0);
}

SinkWriter::Next SinkWriter::Step() {
  std::unique_lock lock(mutex_);
  const std::int64_t now = clock_.NowUs();
  const std::uint64_t gen = core_.Gen();
  const bool retry = core_.TakeSinkRetry();
  const bool lost = core_.SinkLost();
  const bool active = core_.Active();
  const bool heardToEnd = core_.HeardToEnd(sinkGen_);
  const bool gainsOnly = core_.GainsChangedOnly(sinkGen_, gen);
  lock.unlock();

  if (gen != sinkGen_) {
    // A command came: nothing the sink holds may be heard any more.
    if (sink_ && sinkWritten_ > 0) {
      // Where the sink can place the cut itself (a server's stream: just
      // past what it has read), that is exactly where play stops; otherwise
      // what it still holds is dropped, by its delay.
      long delay = sink_->Cut();
      const bool placed = delay >= 0;
      const std::int64_t delayAt = clock_.NowUs();
      if (!placed) {
        delay = sink_->Delay();
        sink_->Drop();
      }
      // Whether what was heard went on exactly up to the cut (a file's,
      // silence's), or stopped at once wherever the device was.
      const bool exact = placed || sink_->DelayIsExact();
      // What was being heard falls to silence over a few milliseconds: the
      // samples right after it, faded. They count as heard. A play heard
      // to its end has nothing left to fall from, whatever a server's
      // estimate still says it holds; new gains ramp in from the old ones
      // instead, with no fall.
      // (A sink that cannot place the cut stops what it plays at once:
      // there the old gains fall and the new rise as at a jump.)
      const std::size_t fade = heardToEnd || (gainsOnly && exact) ? 0 : FadeOutAfterDrop(delay);
      lock.lock();
      core_.Dropped(sinkGen_, sinkWritten_, delay, fade, delayAt, placed, exact);
      lock.unlock();
    }
    // A job handed out since the command (the writer saw the command only
    // after it asked) is the new play's first and is written; an older one
    // is worthless.
    if (pending_ && pending_->gen != gen) pending_.reset();
    kept_.clear();
    sinkGen_ = gen;
    sinkWritten_ = 0;
    tailStarted_ = false;
  }
  if (lost && sink_) {
    notes_.Add("sound output lost (" + sink_->Name() + "); playing on silently");
    sink_.reset();
    fallback_ = true;
    triedAt_ = now;
    lock.lock();
    core_.RunOnClock(clock_.NowUs());
    return Next::Again;
  }
  if (active && ((!sink_ && !fallback_) || (retry && fallback_ && now - triedAt_ >= kRetryRealSinkUs))) OpenSink(now);
  if (!sink_) return active ? Next::Command : Next::Idle;

  lock.lock();
  if (!pending_) {
    pending_ = core_.NextWrite(clock_.NowUs());
    pendingDone_ = 0;
  }
  if (!pending_) {
    const bool observe = core_.NeedsObserving() && sink_;
    const bool tail = core_.AllHanded();
    const bool playing = core_.Active();
    lock.unlock();
    if (!observe && !playing && sink_ && !corked_) {
      // A fade still playing out is heard to its end first.
      if (fadeAt_ >= 0 && now - fadeAt_ < kFadeOutUs) {
        if (!fadeStarted_) sink_->Start();
        fadeStarted_ = true;
        return Next::Poll;
      }
      sink_->Cork();  // nothing to play: a server stops serving the stream
      corked_ = true;
      corkedAt_ = now;
    } else if (!observe && !playing && corked_ && sink_->ClosesWhenIdle() && now - corkedAt_ >= kIdleCloseUs) {
      // Nothing has played for a while: the device goes back to the system
      // (a server stops serving even a corked stream); the next play opens it.
      sink_.reset();
      corked_ = false;
      return Next::Idle;
    }
    if (!observe) return playing ? Next::Poll : Next::Idle;
    if (tail && !tailStarted_) {
      sink_->Start();
      tailStarted_ = true;
    }
    const long delay = sink_->Delay();
    lock.lock();
    core_.Observe(gen, delay, clock_.NowUs());
    return core_.Active() ? Next::Poll : Next::Again;
  }
  lock.unlock();

  const EngineCore::WriteJob& job = *pending_;
  if (job.gen != sinkGen_) return Next::Again;  // a command came meanwhile
  const SinkWrite result = sink_->Write(job.pcm.data() + 2 * pendingDone_, job.samples - pendingDone_);
  corked_ = false;
  const long delay = result.status == SinkStatus::Ok ? sink_->Delay() : 0;
  pendingDone_ += result.accepted;
  sinkWritten_ += result.accepted;
  const bool done = pendingDone_ == job.samples;
  if (done && job.last) {
    // The end of the range: a short tail must not wait for a start threshold.
    sink_->Start();
    tailStarted_ = true;
  }
  lock.lock();
  core_.Written(job.gen, result.accepted, result.status, delay, clock_.NowUs());
  lock.unlock();
  if (done) {
    Keep(std::move(*pending_));
    pending_.reset();
    return Next::Again;
  }
  return result.status == SinkStatus::Ok ? Next::Room : Next::Again;
}

}  // namespace host::audio
