// Sound files decoded to CD samples. libsndfile reads what it knows (WAVE,
// AIFF, FLAC, Ogg Vorbis, MP3, ...); FFmpeg's libavformat and libavcodec the
// rest people rip to (WavPack, Monkey's Audio, TTA, ALAC in .m4a, Opus).
// Whatever the file holds, what comes out is 16-bit samples: float sources
// scaled from [-1, 1], wider integers cut to their top 16 bits, Opus
// resampled from its 48 kHz. A file that neither decoder reads is refused
// with a reason naming what it looks like, never read as raw bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// The bytes a decoder reads: a regular file, or bytes in memory (the tests
// and the fuzzer).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to bytes from offset on; how many were copied, 0 at the end
  // or on an error.
  virtual std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t bytes) = 0;
};

// Bytes that stay the caller's for as long as the source lives.
std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes);

struct SoundFileInfo {
  std::uint64_t frames = 0;  // sample frames at 44.1 kHz
  int channels = 0;          // 1 or 2
  int rate = 0;              // always 44100 once opened
};

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  const SoundFileInfo& info() const { return info_; }
  // Decodes up to frames sample frames from sample frame at on into out
  // (frames * channels values, interleaved); how many were decoded, fewer
  // at the file's end or where its data is damaged. Nothing past that count
  // is written.
  virtual std::uint64_t Read(std::uint64_t at, std::int16_t* out, std::uint64_t frames) = 0;

 protected:
  SoundFileInfo info_;
};

// Opens a decoder on bytes; name is what reasons call the file. Null with
// reason ("song.wv: 48000 Hz, a CD needs 44100", "a.wav: a WAVE file with
// no format chunk") when neither decoder reads it, when it is not 44.1 kHz
// (Opus aside), not mono or stereo, or of unknown length.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::unique_ptr<ByteSource> bytes, const std::string& name,
                                               std::string& reason);
// The same on a file, opened without waiting (image_files.h).
std::unique_ptr<SoundDecoder> OpenSoundFile(const std::string& path, std::string& reason);

// The two decoders behind OpenSoundDecoder; null (with reason) when theirs
// cannot read the bytes, the bytes then left with the caller. Neither checks
// the rate or the channels. FFmpeg's reason for bytes in none of the
// containers it is used for is kNotForFfmpeg.
inline constexpr const char* kNotForFfmpeg = "not a file FFmpeg reads";
std::unique_ptr<SoundDecoder> OpenWithSndfile(std::unique_ptr<ByteSource>& bytes, std::string& reason);
std::unique_ptr<SoundDecoder> OpenWithFfmpeg(std::unique_ptr<ByteSource>& bytes, std::string& reason);

// What a file's first bytes say it is ("a WavPack file"), or empty.
std::string SoundKindOf(std::string_view head);

}  // namespace host
