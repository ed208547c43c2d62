#include "host/audio/pulse_sink.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/audio/audio_format.h"

namespace host::audio {
namespace {

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::int64_t kBytesPerSecond = SAMPLES_PER_SECOND * 4;

// The loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

std::string SessionPulseServer() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return server;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string socket = std::string(runtime) + "/pulse/native";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:" + socket;
}

void PulseSink::Poke() {
  { std::lock_guard lock(waitMutex_); }
  waitWake_.notify_all();
}

void PulseSink::OnContextState(pa_context* context, void* self) {
  auto* sink = static_cast<PulseSink*>(self);
  sink->contextState_ = pa_context_get_state(context);
  sink->Poke();
}

void PulseSink::OnStreamState(pa_stream* stream, void* self) {
  auto* sink = static_cast<PulseSink*>(self);
  sink->streamState_ = pa_stream_get_state(stream);
  sink->Poke();
}

void PulseSink::OnTiming(pa_stream* stream, int success, void* self) {
  auto* sink = static_cast<PulseSink*>(self);
  if (sink->staleTimings_ > 0) {
    --sink->staleTimings_;  // asked before the last flush
    return;
  }
  sink->timingPending_ = false;
  if (success) {
    sink->timingAt_ = NowUs();
    sink->timingSinceDrop_ = true;
    // (Only while the stream plays: before, the sink may still be playing
    // out what it mixed ahead while it idled, far more than it mixes now.)
    if (const pa_timing_info* timing = pa_stream_get_timing_info(stream); timing != nullptr && timing->playing)
      sink->sinkHeldUs_[sink->sinkReports_++ % kSinkReports] = timing->sink_usec;
  }
}

template <typename Ready>
bool PulseSink::AwaitUntil(Ready ready, std::int64_t deadlineUs) {
  std::unique_lock lock(waitMutex_);
  const auto failed = [&] {
    const int c = contextState_, s = streamState_;
    return c == PA_CONTEXT_FAILED || c == PA_CONTEXT_TERMINATED || s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
  };
  waitWake_.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(deadlineUs - NowUs(), 0)),
                     [&] { return ready() || failed(); });
  return ready();
}

std::unique_ptr<PulseSink> PulseSink::Open(const std::string& requested, std::string& error) {
  const std::string server = requested.empty() ? SessionPulseServer() : requested;
  if (server.empty()) {
    error = "PulseAudio: no server running";
    return nullptr;
  }
  std::unique_ptr<PulseSink> sink(new PulseSink(server));
  const auto fail = [&](const std::string& why) -> std::unique_ptr<PulseSink> {
    error = "PulseAudio " + server + ": " + why;
    return nullptr;
  };
  sink->loop_ = pa_threaded_mainloop_new();
  if (sink->loop_ == nullptr) return fail("cannot make a main loop");
  sink->context_ = pa_context_new(pa_threaded_mainloop_get_api(sink->loop_), "zembrovalithquarnex");
  if (sink->context_ == nullptr) return fail("cannot make a context");
  pa_context_set_state_callback(sink->context_, OnContextState, sink.get());
  // Naming the server and NOAUTOSPAWN keep libpulse from starting one.
  if (pa_context_connect(sink->context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail(pa_strerror(pa_context_errno(sink->context_)));
  if (pa_threaded_mainloop_start(sink->loop_) < 0) return fail("cannot start the main loop");
  const std::int64_t deadline = NowUs() + kAnswerUs;
  if (!sink->AwaitUntil([&] { return sink->contextState_ == PA_CONTEXT_READY; }, deadline)) {
    LoopLock lock(sink->loop_);
    return fail(sink->contextState_ == PA_CONTEXT_READY || sink->contextState_ == PA_CONTEXT_FAILED
                    ? pa_strerror(pa_context_errno(sink->context_))
                    : "no answer within 2 s");
  }
  {
    LoopLock lock(sink->loop_);
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16NE;
    format.rate = SAMPLES_PER_SECOND;
    format.channels = 2;
    sink->stream_ = pa_stream_new(sink->context_, "CD audio", &format, nullptr);
    if (sink->stream_ == nullptr) return fail(pa_strerror(pa_context_errno(sink->context_)));
    pa_stream_set_state_callback(sink->stream_, OnStreamState, sink.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(kBufferBytes);
    attr.prebuf = static_cast<std::uint32_t>(AUDIO_FRAME_BYTES);  // plays as soon as there is a frame
    attr.minreq = static_cast<std::uint32_t>(kRefillBytes);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Timing is interpolated between the server's answers (libpulse asks
    // often after a start, a flush or a cork, rarely in between), so the
    // latency is known without asking each time; our own requests, a few a
    // second, tell a server that has stopped answering.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(sink->stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
      return fail(pa_strerror(pa_context_errno(sink->context_)));
  }
  if (!sink->AwaitUntil([&] { return sink->streamState_ == PA_STREAM_READY; }, deadline)) {
    LoopLock lock(sink->loop_);
    return fail(sink->streamState_ == PA_STREAM_FAILED ? pa_strerror(pa_context_errno(sink->context_))
                                                       : "no answer within 2 s");
  }
  return sink;
}

PulseSink::~PulseSink() {
  if (loop_ == nullptr) return;
  {
    LoopLock lock(loop_);
    if (stream_ != nullptr) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
  }
  // Only wakes libpulse's thread and joins it: nothing waits on the server.
  pa_threaded_mainloop_stop(loop_);
  if (stream_ != nullptr) pa_stream_unref(stream_);
  if (context_ != nullptr) pa_context_unref(context_);
  pa_threaded_mainloop_free(loop_);
}

bool PulseSink::LostLocked(std::int64_t now) {
  if (lost_) return true;
  if (pa_stream_get_state(stream_) != PA_STREAM_READY || pa_context_get_state(context_) != PA_CONTEXT_READY)
    lost_ = true;
  else if (timingPending_ && now - timingSentAt_ > kAnswerUs)
    lost_ = true;  // stopped, or hung: it will not come back in time
  return lost_;
}

void PulseSink::RequestTimingLocked(std::int64_t now) {
  if (timingPending_ || (timingAt_ >= 0 && now - timingAt_ < kTimingEveryUs && timingSinceDrop_)) return;
  pa_operation* op = pa_stream_update_timing_info(stream_, OnTiming, this);
  if (op == nullptr) {
    lost_ = true;
    return;
  }
  pa_operation_unref(op);
  timingPending_ = true;
  timingSentAt_ = now;
}

SinkWrite PulseSink::Write(const std::int16_t* pcm, std::size_t samples) {
  LoopLock lock(loop_);
  const std::int64_t now = NowUs();
  if (LostLocked(now)) return {0, SinkStatus::Lost};
  const std::size_t writable = pa_stream_writable_size(stream_);
  if (writable == static_cast<std::size_t>(-1)) {
    lost_ = true;
    return {0, SinkStatus::Lost};
  }
  // Just after a flush the server's queue is empty, though its request for
  // more is still on its way: the first quarter goes at once.
  const std::size_t fresh = sinceDrop_ < kBufferBytes / 4 ? kBufferBytes / 4 - sinceDrop_ : 0;
  const std::size_t n = std::min(samples, std::max(writable, fresh) / 4);
  if (n > 0) {
    if (!WriteAtLocked(pcm, n * 4)) return {0, SinkStatus::Lost};
    sinceDrop_ += n * 4;
  }
  // Uncorked once the stream holds a good start again and the server has had
  // a moment to take it in: it is then mixed in at once. (Uncorked with too
  // little, or at once after the writes, the stream is found dry and starts
  // only at its sink's next round, up to the sink's latency later.) A short
  // range's end, or a fall before a pause, is started by Start.
  if (corked_ && sinceDrop_ >= kUncorkBytes && filledAt_ < 0) filledAt_ = now;
  UncorkWhenDueLocked(now);
  RequestTimingLocked(now);
  return {n, SinkStatus::Ok};
}

std::int64_t PulseSink::ReadIndexLocked() const {
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  if (timing == nullptr || timing->read_index_corrupt || timingAt_ < 0) return -1;
  std::int64_t read = timing->read_index;
  // Run on from the report while the server plays the stream (corked, it
  // reads nothing); a report is at most a few hundred ms old.
  if (timing->playing && !corked_) {
    timeval then = timing->timestamp;
    timeval tv{};
    pa_gettimeofday(&tv);
    const auto age = static_cast<std::int64_t>(pa_timeval_diff(&tv, &then));
    read += std::min<std::int64_t>(age, 2 * kTimingEveryUs) * kBytesPerSecond / 1000000 / 4 * 4;
  }
  return read;
}

bool PulseSink::WriteAtLocked(const void* data, std::size_t bytes) {
  // After a flush the server writes on from where it read; once a report
  // has come since, its write index is known again.
  if (relative_) {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timingSinceDrop_ && timing != nullptr && !timing->write_index_corrupt) {
      index_ = tail_ = timing->write_index;
      relative_ = false;
    } else {
      if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        lost_ = true;
        return false;
      }
      return true;
    }
  }
  // Never where the server may already have read (after a cut it plays on
  // into the silence; after a cork or running dry it may be past index_):
  // what it has read is not read again, and a write there would be lost.
  // The write right after a cut goes at the cut, which was placed past
  // where the server may have read.
  if (const std::int64_t read = ReadIndexLocked();
      !std::exchange(atCut_, false) && read >= 0 && index_ < read + kCutSpareBytes && index_ < tail_)
    index_ = std::min(read + kAheadOfReadBytes, tail_);
  // libpulse copies the samples: nothing of ours is kept.
  if (pa_stream_write(stream_, data, bytes, nullptr, index_, PA_SEEK_ABSOLUTE) < 0) {
    lost_ = true;
    return false;
  }
  index_ += static_cast<std::int64_t>(bytes);
  tail_ = std::max(tail_, index_);
  return true;
}

void PulseSink::UncorkWhenDueLocked(std::int64_t now) {
  if (!corked_ || filledAt_ < 0 || now - filledAt_ < kUncorkAfterUs) return;
  SetCorkedLocked(false);
}

void PulseSink::SetCorkedLocked(bool cork) {
  pa_operation* op = pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr);
  if (op != nullptr) pa_operation_unref(op);
  corked_ = cork;
  filledAt_ = -1;
}

long PulseSink::Delay() {
  LoopLock lock(loop_);
  const std::int64_t now = NowUs();
  if (LostLocked(now)) return -1;
  UncorkWhenDueLocked(now);
  RequestTimingLocked(now);
  pa_usec_t us = 0;
  int negative = 0;
  // Until the server has answered since the last flush, nothing written
  // since has been heard.
  if (!timingSinceDrop_ || pa_stream_get_latency(stream_, &us, &negative) < 0) return static_cast<long>(sinceDrop_ / 4);
  if (negative) return 0;
  return static_cast<long>(std::min<std::uint64_t>(SamplesOfUs(static_cast<std::int64_t>(us)), sinceDrop_ / 4));
}

std::int64_t PulseSink::UsUntilRoom() {
  LoopLock lock(loop_);
  if (LostLocked(NowUs())) return 0;
  const std::size_t writable = pa_stream_writable_size(stream_);
  const std::size_t want = kRefillBytes;
  if (writable == static_cast<std::size_t>(-1) || writable >= want || sinceDrop_ < want) return 0;
  // The server asks for more as it plays; at least 20 ms, so that a server
  // that asks late costs a few wake-ups, not a spin.
  return std::max<std::int64_t>(static_cast<std::int64_t>(want - writable) * 1000000 / kBytesPerSecond, 20000);
}

void PulseSink::Drop() {
  LoopLock lock(loop_);
  if (LostLocked(NowUs())) return;
  // A flush throws away only what the server has not yet mixed: what its
  // sink has mixed ahead (up to its latency, a few hundred milliseconds
  // for a stream as deep as this) would still be heard before anything
  // written next. A cork first takes the stream out of the mix at once,
  // giving that back to the stream, and the flush then drops it too; the
  // stream is uncorked once it holds enough again (see Write).
  if (!corked_) SetCorkedLocked(true);
  filledAt_ = -1;
  pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr);
  if (op != nullptr) pa_operation_unref(op);
  sinceDrop_ = 0;
  timingSinceDrop_ = false;
  relative_ = true;
  // The answer to a request sent before the flush describes the old
  // queue: it is let pass, and a fresh one is asked for.
  if (timingPending_) ++staleTimings_;
  timingPending_ = false;
  RequestTimingLocked(NowUs());
}

long PulseSink::Cut() {
  LoopLock lock(loop_);
  const std::int64_t now = NowUs();
  if (LostLocked(now)) return -1;
  const std::int64_t read = ReadIndexLocked();
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  // No report since it began to play: nothing of it has been heard, and it
  // is dropped as a flush does (as it is while the index of the writes is
  // not known again after one).
  if (relative_ || read < 0 || timing == nullptr || sinkReports_ == 0) return -1;
  // The cut: past where the server may have read by now, so that what
  // comes before it is heard whole. Its sink reads a block at a time, up to
  // what it holds at most (its latency), which the last report found
  // partly read already; everything after the cut becomes silence, and the
  // next write goes there.
  // (A sink that idled before the stream came said it held far more: the
  // most it holds for this stream is the latency it was asked for.)
  const std::uint64_t most = std::min<std::uint64_t>(
      *std::max_element(sinkHeldUs_, sinkHeldUs_ + std::min(sinkReports_, kSinkReports)), kSinkLatencyUs);
  const auto ahead = static_cast<std::int64_t>(most > timing->sink_usec ? most - timing->sink_usec : 0) *
                         static_cast<std::int64_t>(kBytesPerSecond) / 1000000 / 4 * 4 +
                     kCutSpareBytes;
  const std::int64_t cut = std::min((read + ahead) / 4 * 4, index_);  // whole samples
  const long after = static_cast<long>((index_ - cut) / 4);
  if (tail_ > cut) {
    const std::vector<std::uint8_t> silence(static_cast<std::size_t>(tail_ - cut), 0);
    index_ = cut;
    atCut_ = true;
    if (!WriteAtLocked(silence.data(), silence.size())) return -1;
  }
  index_ = cut;
  atCut_ = true;
  sinceDrop_ = 0;
  filledAt_ = -1;
  return after;
}

void PulseSink::Start() {
  LoopLock lock(loop_);
  if (LostLocked(NowUs())) return;
  if (corked_ && sinceDrop_ > 0) SetCorkedLocked(false);
  pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr);
  if (op != nullptr) pa_operation_unref(op);
}

void PulseSink::Cork() {
  LoopLock lock(loop_);
  if (corked_ || LostLocked(NowUs())) return;
  SetCorkedLocked(true);
}

}  // namespace host::audio
