#include "host/audio/wav_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "os2/little_endian.h"

namespace host::audio {
namespace {

constexpr std::size_t kHeaderBytes = 44;

// The header for `samples` samples of data; a stream, whose length is not
// known when its header goes out, says the most a WAV file can hold.
void FillHeader(std::uint8_t* h, std::uint64_t samples, bool stream) {
  const std::uint64_t maxSamples = (0xFFFFFFFFull - 36) / 4;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>((stream ? maxSamples : std::min(samples, maxSamples)) * 4);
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
}

}  // namespace

std::unique_ptr<WavSink> WavSink::Open(const std::string& path, AudioClock& clock, std::string& error) {
  // A device is never opened for writing (a terminal, say the player's own
  // through /dev/stdout, would show the samples); a file that is not there
  // is made.
  const auto refused = [&] {
    error = path + ": not a regular file or a FIFO";
    return nullptr;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return refused();
  // Without blocking: a FIFO with no reader fails at once (ENXIO) instead of
  // waiting for one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + (errno == ENXIO ? std::string("a FIFO that nobody reads") : std::strerror(errno));
    return nullptr;
  }
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {  // put there meanwhile
    ::close(fd);
    return refused();
  }
  const bool stream = S_ISFIFO(st.st_mode);
  std::unique_ptr<WavSink> sink(new WavSink(path, fd, stream, clock));
  sink->WriteHeader();
  if (!stream && ::lseek(fd, kHeaderBytes, SEEK_SET) != static_cast<off_t>(kHeaderBytes)) sink->failed_ = true;
  if (sink->failed_) {
    error = path + ": cannot write";
    return nullptr;
  }
  return sink;
}

WavSink::WavSink(std::string path, int fd, bool stream, AudioClock& clock)
    : path_(std::move(path)), fd_(fd), stream_(stream), clock_(clock), pacer_(clock, kPacedBufferSamples) {}

WavSink::~WavSink() {
  // What is still queued has not been heard: it stays out of the file.
  Commit(true, true);
  // A FIFO's reader gets all that was heard, if it takes it soon enough.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFifoEndMs);
  while (stream_ && !out_.empty() && !failed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) break;
    Flush();
  }
  ::close(fd_);
}

void WavSink::WriteHeader() {
  std::uint8_t h[kHeaderBytes];
  FillHeader(h, inFile_, stream_);
  if (stream_) {
    if (inFile_ == 0 && out_.empty()) {
      out_.assign(h, h + kHeaderBytes);
      Flush();
    }
    return;
  }
  if (::pwrite(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) failed_ = true;
}

void WavSink::Flush() {
  if (out_.empty() || failed_) return;
  const ssize_t n = ::write(fd_, out_.data(), out_.size());
  if (n < 0 && errno != EAGAIN && errno != EINTR) {
    failed_ = true;  // a FIFO's reader went away (EPIPE), a full disc, ...
    return;
  }
  const std::size_t took = n > 0 ? static_cast<std::size_t>(n) : 0;
  out_.erase(out_.begin(), out_.begin() + static_cast<long>(took));
  // A reader that takes nothing for long is as good as gone.
  const std::int64_t now = clock_.NowUs();
  if (out_.empty() || took > 0)
    stuckSince_ = out_.empty() ? -1 : now;
  else if (stuckSince_ < 0)
    stuckSince_ = now;
  else if (now - stuckSince_ >= kStuckUs)
    failed_ = true;
}

void WavSink::WriteAll(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (bytes > 0 && !failed_) {
    const ssize_t n = ::write(fd_, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;  // a full disc, an I/O error, ...
      return;
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
}

void WavSink::Commit(bool drain, bool all) {
  if (drain) heard_ += pacer_.Drain();
  // Heard samples go to the file a quarter of a second at a time, not a few
  // at every call; all of them at a drop, at the end, once all that was
  // taken has been heard, and through the first 100 ms after a drop (the
  // fall from the play before, then the new play's start: one reading the
  // file, a FIFO's reader above all, hears a new play as soon as the sink
  // does, not a quarter of a second later).
  const bool starting = stream_ || inFile_ - inFileAtDrop_ < kPromptSamples;
  std::size_t heard = all || starting || heard_ >= kMostPerWrite || pacer_.Queued() == 0 ? heard_ : 0;
  heard_ -= heard;
  while (heard > 0 && !failed_) {
    // Up to the ring's end at most: a write is one stretch.
    const std::size_t part = std::min({heard, kMostPerWrite, kQueueSamples - queuedAt_});
    const std::int16_t* from = queued_.data() + 2 * queuedAt_;
    if (std::endian::native == std::endian::little && !stream_) {
      // A file takes the samples as they are queued, with no copy between.
      WriteAll(from, part * 4);
    } else if constexpr (std::endian::native == std::endian::little) {
      const std::size_t at = out_.size();
      out_.resize(at + part * 4);
      std::memcpy(out_.data() + at, from, part * 4);
    } else {
      const std::size_t at = out_.size();
      out_.resize(at + part * 4);
      for (std::size_t i = 0; i < part * 2; ++i) {
        const auto v = static_cast<std::uint16_t>(from[i]);
        out_[at + 2 * i] = static_cast<std::uint8_t>(v);
        out_[at + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
    queuedAt_ = (queuedAt_ + part) % kQueueSamples;
    queuedCount_ -= part;
    inFile_ += part;
    heard -= part;
    Flush();
    WriteHeader();
  }
  Flush();
}

SinkWrite WavSink::Write(const std::int16_t* pcm, std::size_t samples) {
  Commit(true, false);
  if (failed_) return {0, SinkStatus::Lost};
  const std::size_t n = std::min({samples, pacer_.Room(), kQueueSamples - queuedCount_});
  if (queued_.empty()) queued_.resize(2 * kQueueSamples);
  // Into the ring where its free part begins, in at most two pieces.
  const std::size_t at = (queuedAt_ + queuedCount_) % kQueueSamples;
  const std::size_t first = std::min(n, kQueueSamples - at);
  std::copy_n(pcm, 2 * first, queued_.begin() + static_cast<long>(2 * at));
  std::copy_n(pcm + 2 * first, 2 * (n - first), queued_.begin());
  queuedCount_ += n;
  pacer_.Add(n);
  return {n, SinkStatus::Ok};
}

long WavSink::Delay() {
  Commit(true, false);
  return failed_ ? -1 : static_cast<long>(pacer_.Queued());
}

std::int64_t WavSink::UsUntilRoom() {
  Commit(true, false);
  // A FIFO's reader hears what is heard as it is heard: the writer comes
  // back often to hand it on.
  return stream_ ? std::min(pacer_.UsUntilRoom(), kFifoEveryUs) : pacer_.UsUntilRoom();
}

void WavSink::Drop() {
  // What the last Delay counted as heard goes to the file (what played
  // since is played again after the drop); the rest is never heard.
  Commit(false, true);
  pacer_.Drop();
  inFileAtDrop_ = inFile_;
  queuedAt_ = 0;
  queuedCount_ = 0;
}

}  // namespace host::audio
