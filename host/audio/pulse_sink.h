// Playback through a PulseAudio server (or pipewire-pulse) with libpulse's
// asynchronous API: a threaded main loop of libpulse's own serves the
// server, and no call here waits on it. The stream holds about a second,
// refilled a quarter at a time, so the writer and the server wake a few
// times a second. Every write goes at an index of the stream's own, so that
// a cut can be placed: just past what the server has already read (and so
// mixed, and a null sink's monitor already delivered), the samples after it
// overwritten with silence, the next write going there. The fall written
// next is then the first thing heard after what was heard, with nothing cut
// at full level and nothing heard twice. A cork stops the stream while
// nothing plays. A server that does not answer for 2 s is taken as gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/audio/audio_sink.h"

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;

namespace host::audio {

class PulseSink : public AudioSink {
 public:
  // server: "unix:/path" or a host; empty: the one this session runs, if its
  // socket is there. Never starts a server of its own. Returns within about
  // kAnswerUs; nothing, and `error` naming the server and the reason, when
  // it does not answer or refuses the stream.
  static std::unique_ptr<PulseSink> Open(const std::string& server, std::string& error);
  ~PulseSink() override;

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  std::int64_t UsUntilRoom() override;
  void Drop() override;
  long Cut() override;
  void Start() override;
  void Cork() override;
  bool ClosesWhenIdle() const override { return true; }
  std::string Name() const override { return "PulseAudio " + server_; }

  static constexpr std::int64_t kAnswerUs = 2000000;
  static constexpr std::size_t kBufferBytes = 176400;  // one second
  // Refilled this much at a time. The server's sink is asked for the rest
  // less twice this as its latency, 500 ms: the most it mixes ahead of what
  // is heard, and so how far past what was heard a cut can come when no
  // other stream asks for less (a sink mixing in short blocks for every
  // stream wakes the server often: a lower latency of our own would cost
  // it several times what the player costs).
  static constexpr std::size_t kRefillBytes = kBufferBytes / 4;
  static constexpr std::int64_t kSinkLatencyUs =
      static_cast<std::int64_t>(kBufferBytes - 2 * kRefillBytes) * 1000000 / 176400;
  static constexpr std::int64_t kTimingEveryUs = 500000;
  static constexpr std::size_t kUncorkBytes = kBufferBytes / 10;  // 100 ms
  static constexpr std::int64_t kUncorkAfterUs = 5000;
  // How far past the server's read index (as last reported and run on) a
  // write is placed when it has come close; a cut comes past where its sink
  // may have read by now (it reads a block at a time, as much as it says it
  // holds at most), and this much further.
  static constexpr std::int64_t kAheadOfReadBytes = kBufferBytes * 3 / 100;         // 30 ms
  static constexpr std::int64_t kCutSpareBytes = kBufferBytes * 15 / 1000 / 4 * 4;  // 15 ms

 private:
  explicit PulseSink(std::string server) : server_(std::move(server)) {}
  // Waits (bounded) until `ready` or the connection failed; true when ready.
  template <typename Ready>
  bool AwaitUntil(Ready ready, std::int64_t deadlineUs);
  void Poke();
  // With the loop locked: whether the server has gone quiet or away.
  bool LostLocked(std::int64_t now);
  void RequestTimingLocked(std::int64_t now);
  void UncorkWhenDueLocked(std::int64_t now);
  // Corks or uncorks the stream (no longer waiting to be uncorked either way).
  void SetCorkedLocked(bool cork);
  // Where the server reads now in the stream (bytes), from its last timing
  // report run on at the sample rate while it plays; -1 when unknown.
  std::int64_t ReadIndexLocked() const;
  // Writes at index_ (no further than the server may have read).
  bool WriteAtLocked(const void* data, std::size_t bytes);

  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);

  std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;

  // Set on libpulse's thread, read by the opener's bounded wait.
  std::mutex waitMutex_;
  std::condition_variable waitWake_;
  std::atomic<int> contextState_{0};
  std::atomic<int> streamState_{0};

  // Under the loop's lock.
  bool lost_ = false;
  bool corked_ = false;
  std::int64_t filledAt_ = -1;  // when a corked stream came to hold enough to start
  bool timingPending_ = false;
  std::int64_t timingSentAt_ = 0;
  std::int64_t timingAt_ = -1;    // when the server last answered a timing request
  std::int64_t index_ = 0;        // where the next write goes in the stream, in bytes
  bool relative_ = false;         // after a flush: index_ unknown until the server reports it
  bool atCut_ = false;            // index_ is a cut's, where the next write goes
  std::int64_t tail_ = 0;         // the end of what the stream holds (past index_: silence after a cut)
  std::uint64_t sinceDrop_ = 0;   // bytes written since the last drop or cut
  bool timingSinceDrop_ = false;  // whether an answer came since the last flush
  int staleTimings_ = 0;          // answers still to come to requests sent before it
  // The most the server's sink said it held in its last reports while the
  // stream played (about a second and a half of them): how far ahead of
  // what is heard it reads.
  static constexpr int kSinkReports = 3;
  std::uint64_t sinkHeldUs_[kSinkReports] = {};
  int sinkReports_ = 0;
};

// The session's server address ($PULSE_SERVER, or the socket in
// $XDG_RUNTIME_DIR/pulse), or empty when there is none.
std::string SessionPulseServer();

}  // namespace host::audio
