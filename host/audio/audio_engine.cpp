#include "host/audio/audio_engine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/sink_writer.h"

namespace host::audio {

struct AudioEngine::Shared {
  Shared(const Options& options, std::shared_ptr<AudioNotes> n)
      : clock(options.clock != nullptr ? *options.clock : SteadyClock()),
        notes(std::move(n)),
        core(options.params, notes.get()),
        onEnded(options.onEnded) {
    writer.emplace(mutex, core, options.openSink, clock, *notes);
  }

  std::mutex mutex;
  std::condition_variable readerWake;
  std::condition_variable writerWake;
  std::condition_variable exitedWake;
  AudioClock& clock;
  std::shared_ptr<AudioNotes> notes;
  EngineCore core;
  // The writer thread's only; once that thread has been joined, the engine
  // closes it (and so the sink) even while the reader is still in a read.
  std::optional<SinkWriter> writer;
  std::shared_ptr<AudioSource> source;
  bool quit = false;
  // The writer sleeps until its sink has room: what the reader brings in
  // meanwhile cannot be written sooner, so it is not woken for it.
  bool writerAwaitsRoom = false;
  bool readerExited = false;
  bool writerExited = false;
  std::function<void()> onEnded;

  // A play that ended by itself on this thread is told, without the lock
  // (and never once the engine has gone: a thread parked in a read may
  // come back after it).
  void TellEnded(std::unique_lock<std::mutex>& lock) {
    if (!core.TakeEnded() || !onEnded || quit) return;
    const std::function<void()> tell = onEnded;
    lock.unlock();
    tell();
    lock.lock();
  }
};

AudioEngine::AudioEngine(Options options)
    : notes_(options.notes ? options.notes : std::make_shared<AudioNotes>()),
      shared_(std::make_shared<Shared>(options, notes_)) {
  reader_ = std::thread(ReaderLoop, shared_);
  writer_ = std::thread(WriterLoop, shared_);
}

AudioEngine::~AudioEngine() {
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->onEnded = nullptr;
  shared_->core.Stop(shared_->clock.NowUs());
  if (const std::string line = shared_->core.concealment().Note(); !line.empty()) notes_->Add(line);
  shared_->source.reset();
  shared_->readerWake.notify_all();
  shared_->writerWake.notify_all();
  shared_->exitedWake.wait_for(lock, kEndBound, [&] { return shared_->readerExited && shared_->writerExited; });
  const bool readerExited = shared_->readerExited;
  const bool writerExited = shared_->writerExited;
  lock.unlock();
  // A thread that has said it is done only has its return left; one still
  // blocked in a read or a write is parked: it holds its own reference to
  // everything it touches, and ends by itself once its call comes back.
  if (readerExited)
    reader_.join();
  else
    reader_.detach();
  if (writerExited) {
    writer_.join();
    shared_->writer.reset();  // the sink is closed here, whatever the reader does
  } else {
    writer_.detach();
  }
}

void AudioEngine::ReaderLoop(std::shared_ptr<Shared> s) {
  std::vector<std::int16_t> pcm;
  std::vector<std::uint8_t> bad;  // the values a source marks wrong
  std::unique_ptr<bool[]> ok;
  std::uint32_t okSize = 0;
  std::unique_lock lock(s->mutex);
  while (!s->quit) {
    const std::optional<EngineCore::ReadJob> job = s->core.NextRead(s->clock.NowUs());
    if (!job) {
      const std::int64_t retryAt = s->core.RetryAt();
      if (retryAt >= 0)
        s->readerWake.wait_for(lock,
                               std::chrono::microseconds(std::max<std::int64_t>(retryAt - s->clock.NowUs(), 1000)));
      else
        s->readerWake.wait(lock);
      continue;
    }
    std::shared_ptr<AudioSource> source = s->source;
    lock.unlock();
    // The source fills what it reads, and a frame it could not read is
    // never taken from here: no clearing first.
    if (pcm.size() < std::size_t{job->count} * kValuesPerFrame) pcm.resize(std::size_t{job->count} * kValuesPerFrame);
    if (okSize < job->count) {
      ok = std::make_unique<bool[]>(job->count);
      okSize = job->count;
    }
    if (bad.size() < pcm.size()) bad.resize(pcm.size());
    bool marked = false;
    if (source) {
      marked = source->ReadMarked(job->frame, job->count, pcm.data(), ok.get(), bad.data());
    } else {
      for (std::uint32_t i = 0; i < job->count; ++i) ok[i] = false;
    }
    source.reset();  // an ejected disc's source goes as soon as its read is back
    lock.lock();
    s->core.ReadDone(*job, pcm.data(), ok.get(), s->clock.NowUs(), marked ? bad.data() : nullptr);
    if (!s->writerAwaitsRoom) s->writerWake.notify_one();
    s->TellEnded(lock);
  }
  s->readerExited = true;
  s->exitedWake.notify_all();
}

void AudioEngine::WriterLoop(std::shared_ptr<Shared> s) {
  std::unique_lock lock(s->mutex);
  while (!s->quit) {
    lock.unlock();
    const SinkWriter::Next next = s->writer->Step();
    const std::int64_t roomUs = next == SinkWriter::Next::Room ? s->writer->UsUntilRoom() : 0;
    lock.lock();
    // The reader is woken once the writer has done what it can now, not at
    // each of its writes: one wake of each a round.
    if (next != SinkWriter::Next::Again && s->core.WantsRead()) s->readerWake.notify_one();
    if (s->quit) break;
    s->core.Tick(s->clock.NowUs());
    s->TellEnded(lock);
    const std::uint64_t gen = s->core.Gen();
    const std::uint64_t takeUps = s->core.TakeUps();
    // Woken by a command, or by a play taking up the range's run-on (its
    // end is due at another moment).
    const auto commanded = [&] { return s->quit || s->core.Gen() != gen || s->core.TakeUps() != takeUps; };
    // The moment the range's end is heard while play runs on past it, or
    // the wait for the next play runs out: the writer looks then, whatever
    // else it waits for.
    const std::int64_t dueUs = s->core.UsUntilDue(s->clock.NowUs());
    const auto bound = [dueUs](std::int64_t us) { return dueUs >= 0 && (us < 0 || dueUs < us) ? dueUs : us; };
    // A full sink: sleep until it has room for a large write, or until a
    // command makes what it holds worthless. One not yet seen taking any of
    // this play is asked again soon: the head moves only from its reports.
    if (next == SinkWriter::Next::Room && roomUs > 0) {
      const std::int64_t sleepUs =
          bound(s->core.SinkHasPlayed() || !s->core.NeedsObserving() ? roomUs : std::min<std::int64_t>(roomUs, 10000));
      s->writerAwaitsRoom = true;
      s->writerWake.wait_for(lock, std::chrono::microseconds(sleepUs), commanded);
      s->writerAwaitsRoom = false;
    } else if (next == SinkWriter::Next::Poll)
      s->writerWake.wait_for(lock, std::chrono::microseconds(bound(10000)), commanded);
    else if (next == SinkWriter::Next::Command) {
      if (dueUs >= 0)
        s->writerWake.wait_for(lock, std::chrono::microseconds(dueUs), commanded);
      else
        s->writerWake.wait(lock, commanded);
    } else if (next == SinkWriter::Next::Idle) {
      const auto woken = [&] { return s->quit || s->core.Gen() != gen || s->core.Active(); };
      if (const std::int64_t closeUs = s->writer->UsUntilIdleClose(); closeUs >= 0)
        s->writerWake.wait_for(lock, std::chrono::microseconds(closeUs + 1000), woken);
      else
        s->writerWake.wait(lock, woken);
    }
  }
  s->writerExited = true;
  s->exitedWake.notify_all();
}

void AudioEngine::SetSource(std::shared_ptr<AudioSource> source) {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Stop(shared_->clock.NowUs());
  shared_->core.SetRetryable(source && source->Retryable());
  shared_->source = std::move(source);
  shared_->writerWake.notify_one();
}

void AudioEngine::Play(std::uint32_t startFrame, std::uint32_t endFrame) {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Play(startFrame, endFrame, shared_->clock.NowUs());
  shared_->readerWake.notify_one();
  shared_->writerWake.notify_one();
}

void AudioEngine::Pause() {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Pause(shared_->clock.NowUs());
  shared_->writerWake.notify_one();
}

bool AudioEngine::Resume() {
  std::lock_guard lock(shared_->mutex);
  const bool resumed = shared_->core.Resume(shared_->clock.NowUs());
  shared_->readerWake.notify_one();
  shared_->writerWake.notify_one();
  return resumed;
}

void AudioEngine::Stop() {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Stop(shared_->clock.NowUs());
  shared_->writerWake.notify_one();
}

void AudioEngine::SetChannels(const Channels& channels) {
  std::lock_guard lock(shared_->mutex);
  shared_->core.SetChannels(channels, shared_->clock.NowUs());
  shared_->readerWake.notify_one();
  shared_->writerWake.notify_one();
}

void AudioEngine::SetEmphasis(std::vector<FrameRange> ranges) {
  std::lock_guard lock(shared_->mutex);
  shared_->core.SetEmphasis(std::move(ranges));
}

void AudioEngine::SetTracks(std::vector<FrameRange> tracks) {
  std::lock_guard lock(shared_->mutex);
  shared_->core.SetTracks(std::move(tracks));
}

Channels AudioEngine::GetChannels() {
  std::lock_guard lock(shared_->mutex);
  return shared_->core.channels();
}

std::uint32_t AudioEngine::HeardFrame() {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Tick(shared_->clock.NowUs());
  return shared_->core.HeardFrame(shared_->clock.NowUs());
}

bool AudioEngine::Active() {
  std::lock_guard lock(shared_->mutex);
  shared_->core.Tick(shared_->clock.NowUs());
  shared_->core.TakeEnded();  // an end found here is seen by the caller
  return shared_->core.Active();
}

bool AudioEngine::Paused() {
  std::lock_guard lock(shared_->mutex);
  return shared_->core.Paused();
}

}  // namespace host::audio
