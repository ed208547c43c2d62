// The libsndfile decoder, reading through its virtual I/O so that every
// byte comes from a ByteSource. Integer sources come as 16-bit samples from
// libsndfile itself (wider ones cut to their top bits); float sources are
// (and lossy ones) are read as floats and scaled here: libsndfile gives a
// float file read as integers unscaled, which is silence.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/image/sound_decoder.h"

namespace host {
namespace {

struct Cursor {
  ByteSource* bytes = nullptr;
  std::uint64_t at = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<Cursor*>(user)->bytes->size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* c = static_cast<Cursor*>(user);
  const auto size = static_cast<sf_count_t>(c->bytes->size());
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = static_cast<sf_count_t>(c->at) + offset;
  if (whence == SEEK_END) to = size + offset;
  if (to < 0) return -1;
  c->at = static_cast<std::uint64_t>(to);
  return to;
}

sf_count_t ReadBytes(void* into, sf_count_t count, void* user) {
  auto* c = static_cast<Cursor*>(user);
  if (count <= 0) return 0;
  const std::size_t got = c->bytes->ReadAt(c->at, into, static_cast<std::size_t>(count));
  c->at += got;
  return static_cast<sf_count_t>(got);
}

sf_count_t WriteBytes(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<sf_count_t>(static_cast<Cursor*>(user)->at); }

std::int16_t FromFloat(float v) {
  if (!(v == v)) return 0;  // NaN
  const float scaled = std::round(std::clamp(v, -1.0F, 1.0F) * 32767.0F);
  return static_cast<std::int16_t>(scaled);
}

class SndfileDecoder : public SoundDecoder {
 public:
  SndfileDecoder(std::unique_ptr<ByteSource> bytes, SNDFILE* file, const SF_INFO& sf, std::unique_ptr<Cursor> cursor)
      : bytes_(std::move(bytes)), cursor_(std::move(cursor)), file_(file) {
    info_.frames = static_cast<std::uint64_t>(std::max<sf_count_t>(sf.frames, 0));
    info_.channels = sf.channels;
    info_.rate = sf.samplerate;
    const int sub = sf.format & SF_FORMAT_SUBMASK;
    // Lossy sources decode to floats too.
    float_ = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS ||
             sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
  }
  ~SndfileDecoder() override { sf_close(file_); }
  SndfileDecoder(const SndfileDecoder&) = delete;
  SndfileDecoder& operator=(const SndfileDecoder&) = delete;

  std::uint64_t Read(std::uint64_t at, std::int16_t* out, std::uint64_t frames) override {
    if (at >= info_.frames) return 0;
    frames = std::min(frames, info_.frames - at);
    if (sf_seek(file_, static_cast<sf_count_t>(at), SEEK_SET) < 0) return 0;
    if (!float_) {
      const sf_count_t got = sf_readf_short(file_, out, static_cast<sf_count_t>(frames));
      return got > 0 ? static_cast<std::uint64_t>(got) : 0;
    }
    const auto channels = static_cast<std::size_t>(info_.channels);
    scratch_.resize(static_cast<std::size_t>(frames) * channels);
    const sf_count_t got = sf_readf_float(file_, scratch_.data(), static_cast<sf_count_t>(frames));
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    for (std::size_t i = 0; i < n * channels; ++i) out[i] = FromFloat(scratch_[i]);
    return n;
  }

 private:
  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<Cursor> cursor_;
  SNDFILE* file_;
  bool float_ = false;
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenWithSndfile(std::unique_ptr<ByteSource>& bytes, std::string& reason) {
  static SF_VIRTUAL_IO io{Length, Seek, ReadBytes, WriteBytes, Tell};
  auto cursor = std::make_unique<Cursor>();
  cursor->bytes = bytes.get();
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, cursor.get());
  if (file == nullptr) {
    reason = sf_strerror(nullptr);
    return nullptr;
  }
  // Floats read as floats are normalised to [-1, 1], whatever the file's peak.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::make_unique<SndfileDecoder>(std::move(bytes), file, info, std::move(cursor));
}

}  // namespace host
