/*
 * Turns a range of disc frames into 16-bit stereo samples, pieced together from the extents of a
 * layout. The read walks the extents that overlap the range, has each piece fetched from a raw
 * file, a sound decoder or plain silence, and marks the frames a piece falls short on. Files are
 * opened at first need and kept by path until destruction. The walk relies on the extents being in
 * order of position, and the shared scratch buffer and file maps are used without a lock.
 */
#include "host/audio/image_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/audio/audio_format.h"

namespace host::audio {

ImageSource::~ImageSource() {
  for (auto& [path, fd] : raw_)
    if (fd >= 0) close(fd);
}

int ImageSource::RawFile(const std::string& path) {
  auto it = raw_.find(path);
  // A failed open is kept too, as -1, so later reads of that path fail at once without another
  // try.
  if (it == raw_.end()) it = raw_.emplace(path, open(path.c_str(), O_RDONLY | O_CLOEXEC)).first;
  return it->second;
}

SoundDecoder* ImageSource::SoundFile(const std::string& path) {
  auto it = sound_.find(path);
  if (it == sound_.end()) {
    std::string ignored;  // the image was read with it: a failure now is a bad frame
    it = sound_.emplace(path, OpenSoundFile(path, ignored)).first;
  }
  return it->second.get();
}

// Returns how many samples, counted from the start of `out`, were really read. On a short count
// the rest of `out` may be untouched, so the caller has to clear it.
std::uint64_t ImageSource::ReadPiece(const Extent& extent, std::uint64_t from, std::uint64_t samples,
                                     std::int16_t* out) {
  switch (extent.format) {
    case SampleFormat::kSilence:
      std::memset(out, 0, samples * 4);
      return samples;
    case SampleFormat::kRawLittleEndian:
    case SampleFormat::kRawBigEndian: {
      const int fd = RawFile(extent.path);
      if (fd < 0) return 0;  // the caller silences what was not read
      auto* bytes = reinterpret_cast<std::uint8_t*>(out);
      const std::size_t want = samples * 4;
      std::size_t got = 0;
      // pread may give less than asked, so it is repeated until the piece is whole, the file ends
      // or an error comes.
      while (got < want) {
        const ssize_t n = pread(fd, bytes + got, want - got, static_cast<off_t>(extent.byteOffset + from * 4 + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // The file's bytes are little-endian (or big-endian) whatever this
      // machine is; read as they are where the two agree.
      const bool big = extent.format == SampleFormat::kRawBigEndian;
      const bool asRead = !big && std::endian::native == std::endian::little;
      // Works in place, as both bytes of a value are fetched before it is stored. Big-endian bytes
      // 0x12 0x34 give lo 0x34 and hi 0x12, so 0x1234.
      for (std::size_t i = 0; i < (asRead ? 0 : samples * 2); ++i) {
        const std::uint8_t lo = bytes[2 * i + (big ? 1 : 0)];
        const std::uint8_t hi = bytes[2 * i + (big ? 0 : 1)];
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
      }
      // A sample cut off midway does not count: with 10 bytes got, clearing starts at byte 8 and 2
      // samples are returned.
      if (got < want) std::memset(bytes + got / 4 * 4, 0, want - got / 4 * 4);
      return got / 4;
    }
    case SampleFormat::kSoundFile: {
      SoundDecoder* file = SoundFile(extent.path);
      if (file == nullptr) return 0;
      const int channels = file->info().channels;
      scratch_.resize(samples * static_cast<std::size_t>(channels));
      const std::uint64_t n = file->Read(extent.firstSample + from, scratch_.data(), samples);
      const auto step = static_cast<std::size_t>(channels);
      for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = scratch_[i * step];
        // Mono goes to both sides; of more than two channels the first two are kept.
        out[2 * i + 1] = scratch_[i * step + (channels > 1 ? 1 : 0)];
      }
      return n;
    }
  }
  return 0;
}

void ImageSource::Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) {
  // Frames start out good, so a gap between extents is valid silence, not a read error.
  std::fill(ok, ok + count, true);
  const std::uint64_t first = std::uint64_t{frame} * SAMPLES_PER_FRAME;
  const std::uint64_t end = first + std::uint64_t{count} * SAMPLES_PER_FRAME;
  // The first extent that ends after `first`.
  auto it = std::upper_bound(layout_.begin(), layout_.end(), first,
                             [](std::uint64_t s, const Extent& e) { return s < e.end(); });
  // Each sample is written once: read, or silence where no piece lies.
  std::uint64_t filled = first;
  for (; it != layout_.end() && it->at < end; ++it) {
    const std::uint64_t from = std::max(first, it->at);
    const std::uint64_t to = std::min(end, it->end());
    if (from >= to) continue;
    if (filled < from) std::memset(pcm + (filled - first) * 2, 0, (from - filled) * 4);
    filled = to;
    const std::uint64_t good = ReadPiece(*it, from - it->at, to - from, pcm + (from - first) * 2);
    if (good < to - from) {
      // The frames from the first sample not read to the piece's end are bad, and silent.
      const std::uint64_t a = (from + good - first) / SAMPLES_PER_FRAME;
      // Rounded up where the start is rounded down, so partly read frames count as bad. A piece of
      // samples 0 to 1500 with 1000 read gives a = 1 and b = 3: frames 1 and 2.
      const std::uint64_t b = (to - first + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME;
      for (std::uint64_t i = a; i < b; ++i) {
        ok[i] = false;
        std::memset(pcm + i * kValuesPerFrame, 0, AUDIO_FRAME_BYTES);
      }
    }
  }
  if (filled < end) std::memset(pcm + (filled - first) * 2, 0, (end - filled) * 4);
}

}  // namespace host::audio
