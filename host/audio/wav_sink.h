// A sink that writes a WAV file (44.1 kHz, 16-bit, stereo) of exactly what a
// listener would hear: samples reach the file as a sound card would take
// them, in real time, and what is dropped before it is heard (a pause, a new
// play) never does. The 44-byte header is kept right at least once a second
// while the file grows, and at close.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "host/audio/audio_sink.h"
#include "host/audio/sample_pacer.h"

namespace host::audio {

class WavSink : public AudioSink {
 public:
  static std::unique_ptr<WavSink> Open(const std::string& path, AudioClock& clock, std::string& error);
  ~WavSink() override;

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  void WaitForRoom(int maxMs) override;
  void Drop() override;
  void Start() override {}
  std::string Name() const override { return "WAV file " + path_; }

  std::uint64_t SamplesInFile() const { return inFile_; }

 private:
  WavSink(std::string path, std::FILE* file, AudioClock& clock);
  // Moves what the clock has taken into the file.
  void Commit();
  void WriteHeader();

  std::string path_;
  std::FILE* file_;
  AudioClock& clock_;
  SamplePacer pacer_;
  std::deque<std::int16_t> queued_;  // taken, not heard yet
  std::uint64_t inFile_ = 0;         // samples in the file
  std::int64_t headerAt_ = 0;
  bool failed_ = false;
};

}  // namespace host::audio
