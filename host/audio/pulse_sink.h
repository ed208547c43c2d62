// Playback through a PulseAudio server (or pipewire-pulse) with libpulse's
// asynchronous API: a threaded main loop of libpulse's own serves the
// server, and no call here waits on it. The stream holds about a second,
// refilled a quarter at a time, so the writer and the server wake a few
// times a second; a drop corks and flushes it (what the server had mixed
// ahead goes too, so the next samples are heard at once) and a cork stops
// it while nothing plays. A server that does not answer for 2 s is taken
// as gone.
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
  void WaitForRoom(int maxMs) override;
  std::int64_t UsUntilRoom() override;
  void Drop() override;
  void Start() override;
  void Cork() override;
  bool ClosesWhenIdle() const override { return true; }
  std::string Name() const override { return "PulseAudio " + server_; }

  static constexpr std::int64_t kAnswerUs = 2000000;
  static constexpr std::size_t kBufferBytes = 176400;  // one second
  static constexpr std::int64_t kTimingEveryUs = 500000;
  static constexpr std::size_t kUncorkBytes = kBufferBytes / 10;  // 100 ms
  static constexpr std::int64_t kUncorkAfterUs = 5000;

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
  std::uint64_t sinceDrop_ = 0;   // bytes written since the last flush
  bool timingSinceDrop_ = false;  // whether an answer came since the last flush
  int staleTimings_ = 0;          // answers still to come to requests sent before it
};

// The session's server address ($PULSE_SERVER, or the socket in
// $XDG_RUNTIME_DIR/pulse), or empty when there is none.
std::string SessionPulseServer();

}  // namespace host::audio
