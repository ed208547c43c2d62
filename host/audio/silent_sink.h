// A sink that plays nothing but takes samples as a sound card would, at
// 44.1 kHz in real time: with it the head moves as it would if heard. The
// engine falls back to it when no device opens or the device is lost.
#pragma once

#include "host/audio/audio_sink.h"
#include "host/audio/sample_pacer.h"

namespace host::audio {

class SilentSink : public AudioSink {
 public:
  explicit SilentSink(AudioClock& clock, std::size_t bufferSamples = kPacedBufferSamples)
      : pacer_(clock, bufferSamples) {}
  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  std::int64_t UsUntilRoom() override {
    pacer_.Drain();
    return pacer_.UsUntilRoom();
  }
  void Drop() override { pacer_.Drop(); }
  void Start() override {}
  std::string Name() const override { return "silent"; }
  bool DelayIsExact() const override { return true; }

 private:
  SamplePacer pacer_;
};

}  // namespace host::audio
