// A disc image's audio, read from its layout: raw sectors at their byte
// offsets (big-endian files byte-swapped), sound files through their
// decoders (host/image/sound_decoder.h) as 16-bit stereo (mono on both sides), silence extents as zeros. A frame that
// cannot be read (an I/O error, a file cut short since the image was read)
// is reported bad and holds silence; the frames around it are unharmed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/image/disc_image.h"
#include "host/image/sound_decoder.h"

namespace host::audio {

class ImageSource : public AudioSource {
 public:
  explicit ImageSource(std::vector<Extent> layout) : layout_(std::move(layout)) {}
  ~ImageSource() override;
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override;

 private:
  // Fills `samples` samples of `extent` from sample `from` of it; returns
  // how many were read before the first that could not be.
  std::uint64_t ReadPiece(const Extent& extent, std::uint64_t from, std::uint64_t samples, std::int16_t* out);
  int RawFile(const std::string& path);
  SoundDecoder* SoundFile(const std::string& path);

  std::vector<Extent> layout_;
  std::map<std::string, int> raw_;                              // open descriptors, -1 when the file would not open
  std::map<std::string, std::unique_ptr<SoundDecoder>> sound_;  // null when it would not open
  std::vector<std::int16_t> scratch_;
};

}  // namespace host::audio
