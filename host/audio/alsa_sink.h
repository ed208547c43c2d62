// ALSA playback (44.1 kHz, 16-bit stereo, a 500 ms buffer refilled a quarter
// at a time), written without blocking. Devices that take samples faster than real time (ALSA's null
// device, file: plugins) are found out at open and paced on the clock as a
// card would be. The library's own messages never reach the terminal.
#pragma once

#include <memory>
#include <string>

#include "host/audio/audio_sink.h"
#include "host/audio/sample_pacer.h"

typedef struct _snd_pcm snd_pcm_t;

namespace host::audio {

class AlsaSink : public AudioSink {
 public:
  static std::unique_ptr<AlsaSink> Open(const std::string& device, AudioClock& clock, std::string& error);
  ~AlsaSink() override;

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  std::int64_t UsUntilRoom() override;
  void Drop() override;
  long Cut() override;
  void Start() override;
  bool ClosesWhenIdle() const override { return true; }
  std::string Name() const override { return "ALSA " + device_; }

  bool paced() const { return !pacer_; }

 private:
  AlsaSink(std::string device, snd_pcm_t* pcm) : device_(std::move(device)), pcm_(pcm) {}

  std::string device_;
  snd_pcm_t* pcm_;
  std::unique_ptr<SamplePacer> pacer_;  // for a device that does not keep time
  std::size_t sinceStart_ = 0;          // samples written since it was last prepared
  std::size_t buffer_ = 0;              // the device's buffer, in samples
  std::size_t period_ = 0;              // and its period
};

// Sends alsa-lib's error messages nowhere (installed once, before any open).
void SilenceAlsaLibrary();
// alsa-lib's first message since then, or empty.
std::string FirstAlsaMessage();

}  // namespace host::audio
