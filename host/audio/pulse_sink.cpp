#include "host/audio/pulse_sink.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "host/audio/audio_format.h"

namespace host::audio {

std::string SessionPulseServer() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return server;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string socket = std::string(runtime) + "/pulse/native";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:" + socket;
}

std::unique_ptr<PulseSink> PulseSink::Open(const std::string& requested, std::string& error) {
  const std::string server = requested.empty() ? SessionPulseServer() : requested;
  if (server.empty()) {
    error = "PulseAudio: no server running";
    return nullptr;
  }
  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16NE;
  format.rate = SAMPLES_PER_SECOND;
  format.channels = 2;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(SAMPLES_PER_SECOND / 20 * 4);  // 50 ms
  attr.prebuf = static_cast<std::uint32_t>(AUDIO_FRAME_BYTES);             // a short tail starts too
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int rc = 0;
  // Naming the server keeps libpulse from starting one.
  pa_simple* stream = pa_simple_new(server.c_str(), "zembrovalithquarnex", PA_STREAM_PLAYBACK, nullptr, "CD audio",
                                    &format, nullptr, &attr, &rc);
  if (stream == nullptr) {
    error = "PulseAudio " + server + ": " + pa_strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<PulseSink>(new PulseSink(server, stream));
}

PulseSink::~PulseSink() { pa_simple_free(stream_); }

SinkWrite PulseSink::Write(const std::int16_t* pcm, std::size_t samples) {
  if (lost_) return {0, SinkStatus::Lost};
  // The simple API blocks until the server has room: keep each write short.
  const std::size_t n = std::min<std::size_t>(samples, 2 * SAMPLES_PER_FRAME);
  int rc = 0;
  if (pa_simple_write(stream_, pcm, n * 4, &rc) < 0) {
    lost_ = true;
    return {0, SinkStatus::Lost};
  }
  return {n, SinkStatus::Ok};
}

long PulseSink::Delay() {
  if (lost_) return -1;
  int rc = 0;
  const pa_usec_t us = pa_simple_get_latency(stream_, &rc);
  if (us == static_cast<pa_usec_t>(-1)) {
    lost_ = true;
    return -1;
  }
  return static_cast<long>(SamplesOfUs(static_cast<std::int64_t>(us)));
}

void PulseSink::Drop() {
  int rc = 0;
  if (!lost_ && pa_simple_flush(stream_, &rc) < 0) lost_ = true;
}

}  // namespace host::audio
