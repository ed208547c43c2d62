#include "host/audio/alsa_sink.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "host/audio/audio_format.h"

namespace host::audio {
namespace {

std::mutex messageMutex;
std::string firstMessage;

void KeepFirst(const char*, int, const char* function, int, const char* format, ...) {
  std::lock_guard lock(messageMutex);
  if (!firstMessage.empty()) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  firstMessage = std::string(function != nullptr ? function : "") + ": " + text;
}

constexpr unsigned kLatencyUs = 1000000;

}  // namespace

void SilenceAlsaLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(KeepFirst); });
}

std::string FirstAlsaMessage() {
  std::lock_guard lock(messageMutex);
  return firstMessage;
}

std::unique_ptr<AlsaSink> AlsaSink::Open(const std::string& device, AudioClock& clock, std::string& error) {
  SilenceAlsaLibrary();
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    error = "ALSA " + device + ": " + snd_strerror(rc);
    return nullptr;
  }
  rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 2, SAMPLES_PER_SECOND, 1, kLatencyUs);
  if (rc < 0) {
    snd_pcm_close(pcm);
    error = "ALSA " + device + ": " + snd_strerror(rc);
    return nullptr;
  }
  std::unique_ptr<AlsaSink> sink(new AlsaSink(device, pcm));
  // Does the device keep time? Offer it two buffers of silence: a real one
  // fills up and holds them, one that does not keep time takes them all at
  // once and says none are waiting. Nothing of it is heard: it is dropped.
  snd_pcm_uframes_t buffer = 0, period = 0;
  snd_pcm_get_params(pcm, &buffer, &period);
  sink->buffer_ = buffer;
  sink->period_ = period;
  // A plugin to a sound server keeps the server's time and is not offered
  // anything: its drop reaches the server later, and took the first frames
  // written after it with it.
  if (snd_pcm_type(pcm) == SND_PCM_TYPE_IOPLUG) return sink;
  const std::size_t probe = 2 * std::max<std::size_t>(buffer, kPacedBufferSamples);
  std::vector<std::int16_t> silence(probe * 2, 0);
  const snd_pcm_sframes_t taken = snd_pcm_writei(pcm, silence.data(), probe);
  snd_pcm_sframes_t delay = 0;
  const bool delayOk = snd_pcm_delay(pcm, &delay) == 0;
  if (taken == static_cast<snd_pcm_sframes_t>(probe) && delayOk && delay == 0)
    sink->pacer_ = std::make_unique<SamplePacer>(clock, kPacedBufferSamples);
  snd_pcm_drop(pcm);
  snd_pcm_prepare(pcm);
  return sink;
}

AlsaSink::~AlsaSink() {
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
}

SinkWrite AlsaSink::Write(const std::int16_t* pcm, std::size_t samples) {
  if (pacer_) {
    pacer_->Drain();
    samples = std::min(samples, pacer_->Room());
    if (samples == 0) return {0, SinkStatus::Ok};
  }
  const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, pcm, samples);
  if (n >= 0) {
    if (pacer_) pacer_->Add(static_cast<std::size_t>(n));
    sinceStart_ += static_cast<std::size_t>(n);
    return {static_cast<std::size_t>(n), SinkStatus::Ok};
  }
  if (n == -EAGAIN) return {0, SinkStatus::Ok};
  if (n == -EPIPE || n == -ESTRPIPE || n == -EINTR) {
    // Ran dry (or was suspended): start again. A device that cannot be
    // started again is gone.
    if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return {0, SinkStatus::Lost};
    sinceStart_ = 0;
    return {0, SinkStatus::Underrun};
  }
  return {0, SinkStatus::Lost};
}

long AlsaSink::Delay() {
  if (pacer_) {
    pacer_->Drain();
    return static_cast<long>(pacer_->Queued());
  }
  // Until it runs nothing has been heard, whatever the delay says (the pulse
  // plugin says 0 while it waits to start).
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) return static_cast<long>(sinceStart_);
  snd_pcm_sframes_t delay = 0;
  const int rc = snd_pcm_delay(pcm_, &delay);
  if (rc == -EPIPE) return 0;  // ran dry: all was heard
  if (rc < 0) return snd_pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED ? -1 : 0;
  return delay < 0 ? 0 : static_cast<long>(delay);
}

std::int64_t AlsaSink::UsUntilRoom() {
  if (pacer_) {
    pacer_->Drain();
    return pacer_->UsUntilRoom();
  }
  const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
  // Room for two periods at a time (at least a quarter of the buffer, at
  // most half): a device frees room a period at a time (a sound server's
  // plugin in one burst per period), so a smaller want would wake the
  // writer again and again for room that is not there yet.
  const std::size_t want =
      std::max<std::size_t>(std::max(buffer_ / 4, std::min(2 * period_, buffer_ / 2)), SAMPLES_PER_FRAME);
  // An error is for the next write to find and report.
  if (avail < 0 || static_cast<std::size_t>(avail) >= want) return 0;
  if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return 0;
  return UsOfSamples(want - static_cast<std::size_t>(avail)) + 500;
}

void AlsaSink::Drop() {
  snd_pcm_drop(pcm_);
  snd_pcm_prepare(pcm_);
  sinceStart_ = 0;
  if (pacer_) pacer_->Drop();
}

long AlsaSink::Cut() {
  // A device that keeps its own time and can take back what it has not
  // played yet: it keeps the next 20 ms (it may be reading them now), and
  // the rest is written again. A plugin to a sound server says it can, but
  // has sent it all to the server already: it is dropped instead.
  const snd_pcm_type_t type = snd_pcm_type(pcm_);
  if (pacer_ || type == SND_PCM_TYPE_IOPLUG || type == SND_PCM_TYPE_EXTPLUG ||
      snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
    return -1;
  const snd_pcm_sframes_t can = snd_pcm_rewindable(pcm_);
  const snd_pcm_sframes_t keep = SAMPLES_PER_SECOND / 50;
  if (can < 0) return -1;
  if (can <= keep) return 0;
  const snd_pcm_sframes_t back = snd_pcm_rewind(pcm_, static_cast<snd_pcm_uframes_t>(can - keep));
  if (back < 0) return -1;
  sinceStart_ -= std::min(sinceStart_, static_cast<std::size_t>(back));
  return static_cast<long>(back);
}

void AlsaSink::Start() {
  // A tail shorter than the start threshold would wait for ever.
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
}

}  // namespace host::audio
