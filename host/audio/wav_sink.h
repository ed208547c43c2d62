// A sink that writes a WAV file (44.1 kHz, 16-bit, stereo) of exactly what a
// listener would hear: samples are taken as a sound card would take them,
// in real time, and what is dropped before it is heard (a pause, a new play)
// never reaches the file. What was heard goes to the file whenever the
// writer comes back (about every two seconds), in writes of at most 250 ms, each
// followed by the 44-byte header brought up to date, so a file left by a
// crash plays to within 0.25 s of the data it holds; the first 100 ms heard
// after a drop go as they are heard. A FIFO gets what is heard as it is
// heard (the writer is asked back every 50 ms), and at the end everything
// heard, waiting for its reader a bounded while.
//
// Only a regular file or a FIFO is taken: a terminal or another device is
// refused (the samples would land on the player's own screen). No call
// waits on the file: the path is opened without blocking (a FIFO that
// nobody reads does not open: an error, not a hang), and a FIFO whose
// reader stops taking bytes for 2 s makes the sink lost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_format.h"
#include "host/audio/audio_sink.h"
#include "host/audio/sample_pacer.h"

namespace host::audio {

class WavSink : public AudioSink {
 public:
  // Nothing, and `error` naming the path and the reason, when the file
  // cannot be created or the FIFO has no reader.
  static std::unique_ptr<WavSink> Open(const std::string& path, AudioClock& clock, std::string& error);
  ~WavSink() override;

  SinkWrite Write(const std::int16_t* pcm, std::size_t samples) override;
  long Delay() override;
  void Drop() override;
  void Start() override {}
  std::string Name() const override { return "WAV file " + path_; }
  bool DelayIsExact() const override { return true; }
  std::int64_t UsUntilRoom() override;

  std::uint64_t SamplesInFile() const { return inFile_; }

  static constexpr std::size_t kMostPerWrite = SAMPLES_PER_SECOND / 4;    // 250 ms
  static constexpr std::size_t kPromptSamples = SAMPLES_PER_SECOND / 10;  // 100 ms
  static constexpr std::int64_t kStuckUs = 2000000;
  static constexpr std::int64_t kFifoEveryUs = 50000;  // a FIFO's reader gets what is heard this often
  static constexpr int kFifoEndMs = 250;               // how long the end waits for a FIFO's reader

 private:
  WavSink(std::string path, int fd, bool stream, AudioClock& clock);
  // Moves what the clock has taken (with drain, up to now; without, up to
  // the last call) into the file; with all, even less than a write's worth.
  void Commit(bool drain, bool all);
  // Sends out what waits for the file (a FIFO may take part of it).
  void Flush();
  // Writes all of `bytes` to a file (not a FIFO: that may block).
  void WriteAll(const void* data, std::size_t bytes);
  void WriteHeader();

  std::string path_;
  int fd_;
  bool stream_;  // a FIFO: no start to come back to
  AudioClock& clock_;
  SamplePacer pacer_;
  // Taken and not yet in the file, in a ring: queuedCount_ samples from
  // queuedAt_, the first heard_ of them heard. It holds the device buffer
  // and the heard samples not yet written (under a write's worth).
  static constexpr std::size_t kQueueSamples = kPacedBufferSamples + kMostPerWrite;
  std::vector<std::int16_t> queued_;
  std::size_t queuedAt_ = 0;
  std::size_t queuedCount_ = 0;
  std::size_t heard_ = 0;           // heard, not yet in the file
  std::uint64_t inFileAtDrop_ = 0;  // inFile_ at the last drop
  std::vector<std::uint8_t> out_;   // heard, not yet taken by a FIFO
  std::uint64_t inFile_ = 0;        // samples heard (in the file, or on their way to a FIFO)
  std::int64_t stuckSince_ = -1;    // since when a FIFO has taken nothing
  bool failed_ = false;
};

}  // namespace host::audio
