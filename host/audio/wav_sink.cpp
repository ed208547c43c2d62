#include "host/audio/wav_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/audio/audio_format.h"

namespace host::audio {
namespace {

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::int64_t kHeaderEveryUs = 1000000;

}  // namespace

std::unique_ptr<WavSink> WavSink::Open(const std::string& path, AudioClock& clock, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<WavSink> sink(new WavSink(path, file, clock));
  sink->WriteHeader();
  if (sink->failed_) {
    error = path + ": cannot write";
    return nullptr;
  }
  return sink;
}

WavSink::WavSink(std::string path, std::FILE* file, AudioClock& clock)
    : path_(std::move(path)), file_(file), clock_(clock), pacer_(clock, kPacedBufferSamples) {
  headerAt_ = clock_.NowUs();
}

WavSink::~WavSink() {
  // What is still queued has not been heard: it stays out of the file.
  Commit();
  WriteHeader();
  std::fclose(file_);
}

void WavSink::WriteHeader() {
  const std::uint64_t maxSamples = (0xFFFFFFFFull - 36) / 4;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::min(inFile_, maxSamples) * 4);
  std::uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 2);
  PutLe32(h + 24, SAMPLES_PER_SECOND);
  PutLe32(h + 28, SAMPLES_PER_SECOND * 4);
  PutLe16(h + 32, 4);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
  const long end = std::ftell(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  if (end > static_cast<long>(sizeof h)) std::fseek(file_, end, SEEK_SET);
  std::fflush(file_);
  headerAt_ = clock_.NowUs();
}

void WavSink::Commit() {
  const std::size_t heard = pacer_.Drain();
  if (heard > 0) {
    std::vector<std::uint8_t> bytes(heard * 4);
    for (std::size_t i = 0; i < heard * 2; ++i) {
      const auto v = static_cast<std::uint16_t>(queued_[i]);
      bytes[2 * i] = static_cast<std::uint8_t>(v);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(heard * 2));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    inFile_ += heard;
  }
  if (clock_.NowUs() - headerAt_ >= kHeaderEveryUs) WriteHeader();
}

SinkWrite WavSink::Write(const std::int16_t* pcm, std::size_t samples) {
  Commit();
  if (failed_) return {0, SinkStatus::Lost};
  const std::size_t n = std::min(samples, pacer_.Room());
  queued_.insert(queued_.end(), pcm, pcm + n * 2);
  pacer_.Add(n);
  return {n, SinkStatus::Ok};
}

long WavSink::Delay() {
  Commit();
  return failed_ ? -1 : static_cast<long>(pacer_.Queued());
}

void WavSink::WaitForRoom(int maxMs) {
  Commit();
  pacer_.WaitForRoom(maxMs);
}

void WavSink::Drop() {
  // What was heard is in the file since the last Delay, which the engine
  // reads just before it drops; the rest is never heard.
  pacer_.Drop();
  queued_.clear();
}

}  // namespace host::audio
