#include "host/image/sound_decoder.h"

#include <algorithm>
#include <cstring>

#include "host/image/ffmpeg_module.h"
#include "host/image/image_files.h"
#include "os2/little_endian.h"

namespace host {
namespace {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t bytes) override {
    // Tested first, since the subtraction below would wrap to a huge count for an offset past the
    // end.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(bytes, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(RegularFile file) : file_(std::move(file)) {}
  std::uint64_t size() const override { return file_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t bytes) override {
    if (offset >= file_.size()) return 0;
    bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, file_.size() - offset));
    // A failed read counts as nothing copied. A request that crosses the end was cut above, so 100
    // bytes asked for 40 before the end give 40.
    return file_.ReadAt(offset, into, bytes) ? bytes : 0;
  }

 private:
  RegularFile file_;
};

bool Starts(std::string_view head, std::size_t at, std::string_view magic) {
  return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
}

// An Ogg stream whose first packet is an Opus header.
bool IsOpus(std::string_view head) { return Starts(head, 0, "OggS") && Starts(head, 28, "OpusHead"); }

// Whether a WAVE file's LIST chunks hold whole sub-chunks. libsndfile
// (1.2.0) never returns from one whose sub-chunk claims more bytes than
// the list has left, so such a file is not given to it.
bool ListsAreWhole(ByteSource& bytes) {
  // Bounds both loops, so that a file crowded with empty chunks cannot hold up the opening.
  constexpr int kMostChunks = 4096;
  unsigned char head[12];
  std::uint64_t at = 12;  // after "RIFF", its size and "WAVE"
  for (int n = 0; n < kMostChunks && bytes.ReadAt(at, head, 8) == 8; ++n) {
    const std::uint64_t size = Le32(head + 4);
    // Sizes are 32 bits in the file and are added in 64, so the sum does not wrap.
    const std::uint64_t end = at + 8 + size;
    if (std::memcmp(head, "LIST", 4) == 0) {
      // A LIST begins with a four-byte type, which its size counts; the sub-chunks follow it.
      if (size < 4) return false;
      std::uint64_t sub = at + 12;
      for (int m = 0; m < kMostChunks && sub + 8 <= end; ++m) {
        if (bytes.ReadAt(sub, head, 8) != 8) break;  // cut short: libsndfile stops there
        const std::uint64_t length = Le32(head + 4);
        // An odd sub-chunk is followed by a pad byte that its length leaves out. In a LIST at 12
        // of size 25, end is 45; a sub-chunk at 24 of length 13 gives next = 46, which the one
        // byte of slack below lets through.
        const std::uint64_t next = sub + 8 + length + (length & 1);
        if (next > end + 1) return false;
        sub = next;
      }
    }
    at = end + (size & 1);
  }
  return true;
}

// The kinds SoundKindOf names that libsndfile does not read at all.
bool OnlyFfmpegReads(const std::string& kind) {
  for (const char* k :
       {"a WavPack file", "a Monkey's Audio file", "a TTA file", "a TAK file", "an Opus file", "an MP4 file"}) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

std::string SoundKindOf(std::string_view head) {
  if (Starts(head, 0, "RIFF") && Starts(head, 8, "WAVE")) return "a WAVE file";
  if (Starts(head, 0, "RF64") || Starts(head, 0, "BW64")) return "a WAVE file";
  if (Starts(head, 0, "FORM") && (Starts(head, 8, "AIFF") || Starts(head, 8, "AIFC"))) return "an AIFF file";
  if (Starts(head, 0, "fLaC")) return "a FLAC file";
  if (Starts(head, 0, "wvpk")) return "a WavPack file";
  if (Starts(head, 0, "MAC ")) return "a Monkey's Audio file";
  if (Starts(head, 0, "TTA1")) return "a TTA file";
  if (Starts(head, 0, "tBaK")) return "a TAK file";
  if (IsOpus(head)) return "an Opus file";
  if (Starts(head, 0, "OggS")) return "an Ogg file";
  if (Starts(head, 4, "ftyp")) return "an MP4 file";
  if (Starts(head, 0, "caff")) return "a CAF file";
  if (Starts(head, 0, "ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                                 (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0))
    return "an MP3 file";
  return {};
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::unique_ptr<ByteSource> bytes, const std::string& name,
                                               std::string& reason) {
  char headBytes[64] = {};
  const std::string_view head(headBytes, bytes->ReadAt(0, headBytes, sizeof headBytes));
  const std::string kind = SoundKindOf(head);
  std::unique_ptr<SoundDecoder> decoder;
  std::string why;
  // Opus goes to FFmpeg, which resamples it to the CD's rate; libsndfile
  // would give it at 48 kHz.
  std::string whyFfmpeg;
  if (kind == "a WAVE file" && Starts(head, 0, "RIFF") && !ListsAreWhole(*bytes)) {
    reason = Verdict("a WAVE file whose LIST chunk is damaged", name);
    return nullptr;
  }
  if (!IsOpus(head)) decoder = OpenWithSndfile(bytes, why);
  if (!decoder && bytes) decoder = OpenWithFfmpeg(bytes, whyFfmpeg);
  // What FFmpeg says of a file it found its own (a WavPack file it could
  // not decode) names the fault; of any other, libsndfile's does. That
  // FFmpeg cannot be loaded is the fault of a file only it reads, or where
  // libsndfile had nothing to say.
  const bool ffmpegMissing = whyFfmpeg.rfind(kFfmpegMissing, 0) == 0;
  if (!decoder && (why.empty() || (ffmpegMissing ? OnlyFfmpegReads(kind) : whyFfmpeg != kNotForFfmpeg)))
    why = whyFfmpeg;
  if (!decoder) {
    if (kind.empty())
      reason = Verdict("not a sound file; raw CD audio is a FILE ... BINARY", name);
    else
      reason = Verdict(kind + " that cannot be decoded" + (why.empty() ? "" : ": " + why), name);
    return nullptr;
  }
  const SoundFileInfo& info = decoder->info();
  if (info.rate != 44100) {
    reason = Verdict(std::to_string(info.rate) + " Hz, a CD needs 44100", name);
    return nullptr;
  }
  if (info.channels != 1 && info.channels != 2) {
    reason = Verdict(std::to_string(info.channels) + " channels, a CD has 2", name);
    return nullptr;
  }
  if (info.frames == 0) {
    reason = Verdict((kind.empty() ? std::string("a sound file") : kind) + " with no samples", name);
    return nullptr;
  }
  return decoder;
}

std::unique_ptr<SoundDecoder> OpenSoundFile(const std::string& path, std::string& reason) {
  auto file = RegularFile::Open(path, reason);
  if (!file) return nullptr;
  return OpenSoundDecoder(std::make_unique<FileSource>(std::move(*file)), BaseName(path), reason);
}

}  // namespace host
