#include "host/audio/engine_core.h"

#include <algorithm>

#include "host/audio/level_ramp.h"
#include "host/audio/track_runs.h"

namespace host::audio {

void EngineCore::BeginSegment(std::uint64_t startSample, std::int64_t now) {
  segStart_ = startSample;
  segBegunAt_ = now;
  startKnown_ = true;
  priming_ = true;
  readPos_ = static_cast<std::uint32_t>(startSample / SAMPLES_PER_FRAME);
  filling_ = true;
  retryCount_ = 0;
  retryAt_ = -1;
  consecutiveBad_ = 0;
  ring_.clear();
  ringSamples_ = 0;
  concealment_.Reset();
  handed_ = written_ = heard_ = reported_ = 0;
  stampAt_ = -1;
  firstWriteAt_ = -1;
  running_ = false;
  tailDeadline_ = -1;
  tailFirst_ = -1;
  underrunsInARow_ = 0;
  underrunMark_ = 0;
  deemphasisAt_ = UINT64_MAX;  // a jump: the filter starts afresh
  joined_ = false;
  endedHeard_ = false;
}

bool EngineCore::TakesUp(std::uint64_t from, std::uint64_t to) const {
  return state_ == State::Playing && overrun_ && from == rangeEnd_ && from < to &&
         std::uint64_t{PlayThroughEnd(tracks_, static_cast<std::uint32_t>(to / SAMPLES_PER_FRAME))} *
                 SAMPLES_PER_FRAME ==
             segEnd_;
}

void EngineCore::Play(std::uint32_t start, std::uint32_t end, std::int64_t now) {
  // The next track while the one before runs on into it: what is on its way
  // is its start, and goes on untouched (nothing dropped, no ramp, the head
  // and the de-emphasis filter carried on).
  if (TakesUp(std::uint64_t{start} * SAMPLES_PER_FRAME, std::uint64_t{end} * SAMPLES_PER_FRAME)) {
    rangeEnd_ = std::uint64_t{end} * SAMPLES_PER_FRAME;
    overrun_ = false;
    ++takeUps_;
    Tick(now);  // a range already heard (a track shorter than the player's turn) ends at once
    return;
  }
  // A play from where the last one ended, heard to its end: the next track
  // after the one before, a natural join, played on as it is on the disc
  // (no rise from silence, the de-emphasis filter carried on).
  const bool joins = state_ == State::Ended && endedHeard_ && std::uint64_t{start} * SAMPLES_PER_FRAME == segEnd_;
  const std::uint64_t deemphasisAt = deemphasisAt_;
  ++gen_;
  sinkRetry_ = true;
  pauseExact_ = true;
  overrun_ = false;
  rangeEnd_ = std::uint64_t{end} * SAMPLES_PER_FRAME;
  segEnd_ = std::uint64_t{start < end ? PlayThroughEnd(tracks_, end) : end} * SAMPLES_PER_FRAME;
  if (start >= end) {
    endedHeard_ = false;  // nothing played: the next play joins nothing
    state_ = State::Ended;
    position_ = segEnd_;
    ring_.clear();
    ringSamples_ = 0;
    return;
  }
  state_ = State::Playing;
  BeginSegment(std::uint64_t{start} * SAMPLES_PER_FRAME, now);
  if (joins) {
    joined_ = true;
    deemphasisAt_ = deemphasisAt;
  }
}

void EngineCore::Pause(std::int64_t now) {
  if (state_ != State::Playing) return;
  if (overrun_) {  // play has ended: what runs on is cut
    Stop(now);
    return;
  }
  position_ = HeardSample(now);
  // Until the writer has dropped the sink and said how much it still held,
  // the position is an estimate; Dropped makes it exact.
  pauseExact_ = !startKnown_ || lastWrittenGen_ != gen_;
  pausedGen_ = gen_;
  pausedSegStart_ = segStart_;
  pausedFirstWriteAt_ = firstWriteAt_;
  ++gen_;
  state_ = State::Paused;
  ring_.clear();
  ringSamples_ = 0;
}

bool EngineCore::Resume(std::int64_t now) {
  if (state_ != State::Paused) return false;
  ++gen_;
  sinkRetry_ = true;
  state_ = State::Playing;
  BeginSegment(position_, now);
  startKnown_ = pauseExact_;
  return true;
}

void EngineCore::Requeue(std::int64_t now) {
  // A pause and a resume at once: they meet at the exact sample. Play runs
  // on past the range's end as it did.
  const bool overrun = std::exchange(overrun_, false);
  Pause(now);
  Resume(now);
  overrun_ = overrun;
}

void EngineCore::SetChannels(const Channels& channels, std::int64_t now) {
  if (channels == channels_) return;
  const Channels old = channels_;
  channels_ = channels;
  if (state_ != State::Playing) return;
  // The new gains are heard at once, ramping from the old ones: no fall to
  // silence and no rise, nothing lost or repeated.
  const std::uint64_t from = gen_;
  const bool chained = from == gainsGen_;  // the play heard now is itself a change of gains
  Requeue(now);
  // Changes that follow each other before the writer has seen the first
  // make one: the writer may come from any of them.
  if (!chained) gainsFromGen_ = from;
  // What is heard now has the old gains unless the change before was
  // written already.
  if (!chained || lastWrittenGen_ == from) oldChannels_ = old;
  gainsGen_ = gen_;
}

void EngineCore::Stop(std::int64_t now) {
  endedHeard_ = false;  // what plays next is no join
  overrun_ = false;
  if (state_ == State::Playing) position_ = HeardSample(now);
  if (state_ == State::Playing || state_ == State::Paused) state_ = State::Idle;
  pauseExact_ = true;
  ++gen_;
  ring_.clear();
  ringSamples_ = 0;
}

void EngineCore::End(const char* note) {
  if (note != nullptr && notes_ != nullptr) notes_->Add(note);
  endedHeard_ = note == nullptr && !onClock_;
  if (endedHeard_) heardToEndGen_ = gen_;
  endedByItself_ = true;
  overrun_ = false;
  state_ = State::Ended;
  position_ = segEnd_;
  ++gen_;
  ring_.clear();
  ringSamples_ = 0;
}

void EngineCore::Tick(std::int64_t now) {
  if (state_ != State::Playing) return;
  if (readInFlight_ && now - std::max(readStartedAt_, segBegunAt_) > params_.stallLimitUs) {
    End("the disc stopped answering while playing; play ended");
    return;
  }
  // The range's last sample heard while play runs on past it: play has
  // ended for whoever asks, and the next track is heard on.
  if (!overrun_ && rangeEnd_ < segEnd_ && startKnown_ && HeardSample(now) >= rangeEnd_) {
    overrun_ = true;
    overrunAt_ = now;
    endedByItself_ = true;
  }
  // Nobody took it up: it is cut, as a stop would.
  if (overrun_ && now >= overrunAt_ + params_.joinWaitUs) {
    Stop(now);
    return;
  }
  if (tailFirst_ >= 0 && now >= tailFirst_ + params_.endSlackUs) End(nullptr);
  if (onClock_ && state_ == State::Playing && startKnown_ && SamplesOfUs(now - segBegunAt_) >= SegmentLength())
    End(nullptr);
}

std::int64_t EngineCore::UsUntilDue(std::int64_t now) {
  if (state_ != State::Playing) return -1;
  if (overrun_) return std::max<std::int64_t>(overrunAt_ + params_.joinWaitUs - now, 0);
  if (rangeEnd_ >= segEnd_ || !startKnown_ || (!onClock_ && !running_)) return -1;
  const std::uint64_t at = HeardSample(now);
  if (at >= rangeEnd_) return 0;
  return std::max<std::int64_t>(UsOfSamples(rangeEnd_ - at), 1000);
}

std::optional<EngineCore::ReadJob> EngineCore::NextRead(std::int64_t now) {
  Tick(now);
  if (state_ != State::Playing || onClock_ || !startKnown_ || readInFlight_) return std::nullopt;
  if (readPos_ >= EndFrame()) return std::nullopt;
  if (retryAt_ >= 0 && now < retryAt_) return std::nullopt;
  const std::uint32_t inRing = RingFrames();
  if (!filling_ && inRing < params_.lowWaterFrames) filling_ = true;
  if (inRing >= params_.ringFrames) filling_ = false;
  if (!filling_) return std::nullopt;
  std::uint32_t count = std::min({params_.readFrames, EndFrame() - readPos_, params_.ringFrames - inRing});
  if (retryAt_ >= 0) count = 1;  // the frame that failed, alone
  retryAt_ = -1;
  readInFlight_ = true;
  readStartedAt_ = now;
  return ReadJob{gen_, readPos_, count};
}

std::vector<std::int16_t>& EngineCore::Tail(std::size_t reserve, bool& open) {
  // One chunk per read, not per frame: the frames of a read follow each
  // other, and the ring's allocations are what the reading costs.
  if (!open || ring_.empty()) {
    Chunk chunk;
    chunk.first = segStart_ + handed_ + ringSamples_;
    chunk.pcm.reserve(reserve);
    ring_.push_back(std::move(chunk));
    open = true;
  }
  return ring_.back().pcm;
}

void EngineCore::Push(std::uint32_t frame, const std::int16_t* pcm, const std::uint8_t* bad, std::uint32_t frames,
                      bool& open) {
  const std::uint64_t first = std::uint64_t{frame} * SAMPLES_PER_FRAME;
  const std::size_t skip = first < segStart_ ? static_cast<std::size_t>(segStart_ - first) : 0;
  std::vector<std::int16_t>& into = Tail(std::size_t{frames} * kValuesPerFrame, open);
  const std::size_t before = into.size();
  concealment_.Add(pcm != nullptr ? pcm + 2 * skip : nullptr, bad != nullptr ? bad + 2 * skip : nullptr,
                   SAMPLES_PER_FRAME - skip, into, pcm == nullptr);
  ringSamples_ += (into.size() - before) / 2;
  readPos_ = frame + 1;
}

void EngineCore::ReadDone(const ReadJob& job, const std::int16_t* pcm, const bool* ok, std::int64_t now,
                          const std::uint8_t* bad) {
  readInFlight_ = false;
  if (job.gen != gen_ || state_ != State::Playing) return;
  bool open = false;  // the ring's last chunk takes this read's next frames
  for (std::uint32_t i = 0; i < job.count; ++i) {
    const std::uint32_t frame = job.frame + i;
    if (frame != readPos_) return;
    if (ok[i]) {
      const std::uint8_t* marks = bad != nullptr ? bad + std::size_t{i} * kValuesPerFrame : nullptr;
      if (marks != nullptr && std::all_of(marks, marks + kValuesPerFrame, [](std::uint8_t m) { return m == 0; }))
        marks = nullptr;
      Push(frame, pcm + std::size_t{i} * kValuesPerFrame, marks, job.count - i, open);
      consecutiveBad_ = 0;
      retryCount_ = 0;
      continue;
    }
    if (frame != retryFrame_) {
      retryFrame_ = frame;
      retryCount_ = 0;
    }
    if (retryable_ && retryCount_ < params_.retries) {
      // Try this frame again on its own a little later; the rest of the
      // read is read again after it.
      ++retryCount_;
      retryAt_ = now + params_.retryGapUs;
      return;
    }
    retryCount_ = 0;
    Push(frame, nullptr, nullptr, job.count - i, open);  // the whole frame concealed
    ++badFrames_;
    if (++consecutiveBad_ >= params_.badFramesLimit && retryable_) {
      End("too many unreadable frames on the disc; play ended");
      return;
    }
  }
  // The segment's last frame is in: nothing good comes after what is held.
  if (readPos_ >= EndFrame() && !concealment_.Idle()) {
    std::vector<std::int16_t>& into = Tail(0, open);
    const std::size_t before = into.size();
    concealment_.Finish(into);
    ringSamples_ += (into.size() - before) / 2;
  }
}

std::optional<EngineCore::WriteJob> EngineCore::NextWrite(std::int64_t now) {
  Tick(now);
  if (state_ != State::Playing || onClock_ || !startKnown_ || sinkLost_) return std::nullopt;
  if (priming_) {
    const std::uint64_t want =
        std::min<std::uint64_t>(std::uint64_t{params_.prerollFrames} * SAMPLES_PER_FRAME, SegmentLength() - handed_);
    if (ringSamples_ < want) return std::nullopt;
    priming_ = false;
  }
  if (ringSamples_ == 0) return std::nullopt;
  WriteJob job;
  job.gen = gen_;
  const std::uint64_t first = segStart_ + handed_;
  const std::size_t most = std::size_t{params_.writeFrames} * SAMPLES_PER_FRAME;
  job.pcm.reserve(2 * most);
  while (job.samples < most && !ring_.empty()) {
    Chunk& front = ring_.front();
    const std::size_t have = front.pcm.size() / 2 - front.used;
    const std::size_t take = std::min(have, most - job.samples);
    const auto from = front.pcm.begin() + static_cast<long>(2 * front.used);
    job.pcm.insert(job.pcm.end(), from, from + static_cast<long>(2 * take));
    front.used += take;
    job.samples += take;
    if (front.used * 2 == front.pcm.size()) ring_.pop_front();
  }
  ringSamples_ -= job.samples;
  handed_ += job.samples;
  job.last = handed_ == SegmentLength();
  if (params_.deemphasis && !emphasis_.empty()) Deemphasize(job.pcm.data(), first, job.samples);
  // Gains just before the sink (a change rewrites what it holds). After a
  // change, the first samples go from the old gains to the new.
  const std::uint64_t into = first - segStart_;
  const bool gainsRamp = gen_ == gainsGen_ && into < params_.rampSamples;
  if (gainsRamp) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(job.samples, params_.rampSamples - into));
    std::vector<std::int16_t> old(job.pcm.begin(), job.pcm.begin() + static_cast<long>(2 * n));
    ApplyGains(oldChannels_, old.data(), old.data(), n);
    ApplyGains(channels_, job.pcm.data(), job.pcm.data(), job.samples);
    CrossFade(job.pcm.data(), old.data(), n, static_cast<std::size_t>(into), params_.rampSamples);
  } else {
    ApplyGains(channels_, job.pcm.data(), job.pcm.data(), job.samples);
  }
  // The segment's first samples rise from silence: no step where play jumped
  // in (the writer faded out what was heard before).
  if (into < params_.rampSamples && !joined_ && gen_ != gainsGen_)
    FadeIn(job.pcm.data(), static_cast<std::size_t>(std::min<std::uint64_t>(job.samples, params_.rampSamples - into)),
           static_cast<std::size_t>(into), params_.rampSamples);
  return job;
}

void EngineCore::Deemphasize(std::int16_t* pcm, std::uint64_t first, std::size_t samples) {
  const std::uint64_t last = first + samples;
  for (const FrameRange& range : emphasis_) {
    const std::uint64_t from = std::max<std::uint64_t>(first, std::uint64_t{range.start} * SAMPLES_PER_FRAME);
    const std::uint64_t to = std::min<std::uint64_t>(last, std::uint64_t{range.end} * SAMPLES_PER_FRAME);
    if (from >= to) continue;
    // Carried on across writes and natural joins; afresh after a jump or
    // a stretch played flat.
    if (from != deemphasisAt_) deemphasis_.Reset();
    deemphasis_.Run(pcm + 2 * (from - first), static_cast<std::size_t>(to - from));
    deemphasisAt_ = to;
  }
}

void EngineCore::Written(std::uint64_t gen, std::size_t accepted, SinkStatus status, long delay, std::int64_t now) {
  if (gen != gen_ || state_ != State::Playing) return;
  written_ += accepted;
  if (accepted > 0) {
    lastWrittenGen_ = gen;
    if (firstWriteAt_ < 0) firstWriteAt_ = now;
  }
  switch (status) {
    case SinkStatus::Ok:
      Observe(gen, delay, now);
      return;
    case SinkStatus::Underrun:
      // The device ran dry: all it took before was heard.
      ++underruns_;
      heard_ = std::max(heard_, written_ - accepted);
      reported_ = std::max(reported_, heard_);
      stampAt_ = now;
      running_ = false;
      // Underruns with nothing heard in between: the device only pretends.
      if (++underrunsInARow_ >= params_.underrunLimit) sinkLost_ = true;
      underrunMark_ = heard_;
      return;
    case SinkStatus::Lost:
      sinkLost_ = true;
      return;
  }
}

void EngineCore::Observe(std::uint64_t gen, long delay, std::int64_t now) {
  Tick(now);
  if (gen != gen_ || state_ != State::Playing || delay < 0) return;
  const std::uint64_t held = Held(delay, written_, firstWriteAt_, now);
  const std::uint64_t heard = written_ - held;
  // The head runs on from the last report that showed the sink moving. A
  // report with no progress right after one (the writer's next write of
  // the same round) says nothing; a sink that shows none for a while has
  // stopped.
  if (heard > heard_ || stampAt_ < 0) {
    heard_ = std::max(heard_, heard);
    stampAt_ = now;
    running_ = heard_ > 0;
  } else if (now - stampAt_ >= params_.stillUs) {
    running_ = false;
    stampAt_ = now;
  }
  if (underrunsInARow_ > 0 && heard_ > underrunMark_) underrunsInARow_ = 0;
  if (written_ < SegmentLength()) return;
  // All written: the end is when the device has had the time it says it
  // needs. A delay that wobbles must not cut the tail short, so the latest
  // of its promises counts; one that never reaches 0 (or rises again once
  // drained) must not hold play for ever, so they count only up to a bound
  // past the first.
  // Rounded up. A sink whose delay is exact and that holds nothing has had
  // its time now (a promise of a moment more at every look would never be
  // kept); a device's or a server's estimate of nothing is not trusted, and
  // play ends at the bound past the first promise.
  const std::int64_t promise = now + (held == 0 && exactDelay_ ? 0 : UsOfSamples(held + 1));
  if (tailFirst_ < 0) tailFirst_ = promise;
  tailDeadline_ = std::max(tailDeadline_, promise);
  if ((heard_ >= SegmentLength() && now >= tailDeadline_) || now >= tailFirst_ + params_.endSlackUs) End(nullptr);
}

std::uint64_t EngineCore::Held(long delay, std::uint64_t written, std::int64_t firstWriteAt, std::int64_t now) const {
  std::uint64_t held = std::min<std::uint64_t>(delay < 0 ? 0 : static_cast<std::uint64_t>(delay), written);
  // A server's estimate can run ahead of its playing (PulseAudio's, once a
  // stream restarts after running dry, by a quarter of a second on a sink
  // with a deep buffer): what it says was heard is never more than has been
  // playable since the first write. An exact delay needs no such bound.
  if (!exactDelay_ && firstWriteAt >= 0 && now >= firstWriteAt)
    held = std::max(held, written - std::min<std::uint64_t>(written, SamplesOfUs(now - firstWriteAt)));
  return held;
}

void EngineCore::Dropped(std::uint64_t gen, std::uint64_t written, long delay, std::size_t faded, std::int64_t now,
                         bool placed, bool exact) {
  // New gains ramp in from the old only where the old went on up to the
  // cut; after a drop that stopped them at once they rise from silence.
  if (!exact && GainsChangedOnly(gen, gen_)) gainsGen_ = 0;
  if (pauseExact_ || gen != pausedGen_) return;
  std::uint64_t held = placed ? std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(delay, 0L)), written)
                              : Held(delay, written, pausedFirstWriteAt_, now);
  held -= std::min<std::uint64_t>(faded, held);
  const std::uint64_t at = pausedSegStart_ + written - held;
  pauseExact_ = true;
  if (state_ == State::Paused) {
    position_ = at;
  } else if (state_ == State::Playing && !startKnown_) {
    BeginSegment(at, segBegunAt_);  // resumed before the drop was reported
  }
}

void EngineCore::SinkReplaced(std::int64_t now) {
  sinkLost_ = false;
  onClock_ = false;
  if (state_ != State::Playing) return;
  const std::uint64_t at = HeardSample(now);
  ++gen_;
  BeginSegment(at, now);
}

void EngineCore::RunOnClock(std::int64_t now) {
  sinkLost_ = false;
  if (onClock_) return;
  const std::uint64_t at = HeardSample(now);
  onClock_ = true;
  if (state_ != State::Playing) return;
  ++gen_;
  BeginSegment(at, now);
}

std::uint64_t EngineCore::HeardInSegment(std::int64_t now) {
  if (onClock_) {
    reported_ = std::max(reported_, std::min<std::uint64_t>(SamplesOfUs(now - segBegunAt_), SegmentLength()));
    return reported_;
  }
  std::uint64_t estimate = heard_;
  if (running_ && stampAt_ >= 0 && now > stampAt_)
    estimate += SamplesOfUs(std::min(now - stampAt_, params_.extrapolateUs));
  reported_ = std::max(reported_, std::min(estimate, written_));
  return reported_;
}

std::uint64_t EngineCore::HeardSample(std::int64_t now) {
  if (state_ != State::Playing) return position_;
  if (!startKnown_) return segStart_;
  return segStart_ + HeardInSegment(now);
}

}  // namespace host::audio
