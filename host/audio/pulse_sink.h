// Playback through a PulseAudio server (or pipewire-pulse) with the simple
// API: a 50 ms target buffer, which also keeps the start quick (longer ones
// were seen to wait seconds before the first sample was heard).
#pragma once

#include <memory>
#include <string>

#include "host/audio/audio_sink.h"

typedef struct pa_simple pa_simple;

namespace host::audio {

class PulseSink : public AudioSink {
 public:
  // server: "unix:/path" or a host; empty: the one this session runs, if its
  // socket is there. Never starts a server of its own.
  static std::unique_ptr<PulseSink> Open(const std::string& server, std::string& error);
  ~PulseSink() override;

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  void WaitForRoom(int) override {}
  void Drop() override;
  void Start() override {}
  std::string Name() const override { return "PulseAudio " + server_; }

 private:
  PulseSink(std::string server, pa_simple* stream) : server_(std::move(server)), stream_(stream) {}
  std::string server_;
  pa_simple* stream_;
  bool lost_ = false;
};

// The session's server address ($PULSE_SERVER, or the socket in
// $XDG_RUNTIME_DIR/pulse), or empty when there is none.
std::string SessionPulseServer();

}  // namespace host::audio
