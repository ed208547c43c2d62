/*
 * Lays silence, raw and sound-file pieces end to end as extents. Silence, Raw and Sound each fill
 * an Extent and pass it to Add, which alone advances the running position, so pieces must come in
 * disc order with gaps given as silence.
 */
#include "host/image/layout_builder.h"

#include <algorithm>

namespace host {

void LayoutBuilder::Add(Extent piece) {
  // A computed gap may be zero; it leaves no empty extent.
  if (piece.samples == 0) return;
  piece.at = at_;
  at_ += piece.samples;
  if (!layout_.empty()) {
    Extent& last = layout_.back();
    // Raw samples take 4 bytes: 588 samples from byte 0 end at byte 2352, so a piece starting
    // there joins. Sound files continue by sample number; silence has no offset to match.
    const bool joins =
        last.format == piece.format && last.path == piece.path && last.channels == piece.channels &&
        (piece.format == SampleFormat::kSilence ||
         (piece.format == SampleFormat::kSoundFile && last.firstSample + last.samples == piece.firstSample) ||
         (piece.format != SampleFormat::kSoundFile && last.byteOffset + last.samples * 4 == piece.byteOffset));
    if (joins) {
      last.samples += piece.samples;
      return;
    }
  }
  layout_.push_back(std::move(piece));
}

void LayoutBuilder::Silence(std::uint64_t samples) {
  Extent piece;
  piece.samples = samples;
  Add(std::move(piece));
}

void LayoutBuilder::Raw(const std::string& path, SampleFormat format, std::uint64_t byteOffset, std::uint64_t samples) {
  Extent piece;
  piece.format = format;
  piece.path = path;
  piece.byteOffset = byteOffset;
  piece.samples = samples;
  Add(std::move(piece));
}

void LayoutBuilder::Sound(const std::string& path, int channels, std::uint64_t firstSample, std::uint64_t samples) {
  Extent piece;
  piece.format = SampleFormat::kSoundFile;
  piece.path = path;
  piece.firstSample = firstSample;
  piece.channels = channels;
  piece.samples = samples;
  Add(std::move(piece));
}

void LayoutBuilder::PadToSector() {
  const std::uint64_t part = at_ % SAMPLES_PER_FRAME;
  // With 588 samples to a sector, a remainder of 100 adds 488.
  if (part != 0) Silence(SAMPLES_PER_FRAME - part);
}

std::string ImageProblem(const DiscImage& image) {
  if (std::string why = TocProblem(image.toc); !why.empty()) return why;
  if (image.details.size() != image.toc.tracks.size()) return "track details do not match the tracks";
  return LayoutProblem(image);
}

}  // namespace host
