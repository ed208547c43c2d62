// A disc image read once: the table of contents a drive answers, where each
// frame's audio is (a stretch of a file, or silence), the CD-Text, and the
// remarks made while reading it. Cue sheets, cdrdao .toc files and Nero
// .nrg images all become this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/image/disc_toc.h"
#include "os2/red_book.h"

namespace host {

// How an extent holds its audio.
enum class SampleFormat : std::uint8_t {
  kSilence,          // in no file: PREGAP, SILENCE, a gap between files, a data track
  kRawLittleEndian,  // 2352-byte sectors of 16-bit stereo, little-endian (the usual .bin)
  kRawBigEndian,     // the same, big-endian (a .toc raw file without SWAP, a cue sheet's MOTOROLA file)
  kSoundFile,        // a file a decoder reads (sound_decoder.h), 44.1 kHz, 1 or 2 channels
};

// A run of consecutive samples whose audio comes from one place. Extents are
// measured in stereo sample frames (1/44100 s, 588 to a sector) because a
// cdrdao .toc joins its pieces sample by sample: two files may meet inside a
// sector. Most extents begin and end on sector boundaries all the same.
struct Extent {
  std::uint64_t at = 0;       // absolute sample of its first sample: frame * 588 + sample within the frame
  std::uint64_t samples = 0;  // its length, never 0
  SampleFormat format = SampleFormat::kSilence;
  std::string path;               // the file, as opened (empty for silence)
  std::uint64_t byteOffset = 0;   // raw formats: byte in the file of the first sample
  std::uint64_t firstSample = 0;  // kSoundFile: the file's sample frame the extent starts at
  int channels = 2;               // kSoundFile: 1 (each sample goes to both sides) or 2
  // The file holds every sample of the extent: where a file ends early the
  // rest is a silence extent of its own.
  std::uint64_t end() const { return at + samples; }
  bool operator==(const Extent&) const = default;
};

// What a disc says of each track beyond its start and control nibble.
struct TrackDetail {
  // Frames of index 0 just before the track's start: on the disc they carry
  // this track's number, in the table of contents they lie in the span of
  // the track before.
  std::uint32_t pregap = 0;
  std::vector<std::uint32_t> indexes;  // absolute frames of index 2, 3, ... (index 1 is the track's start)
  std::string isrc;                    // 12 characters, or empty
  std::string title;                   // CD-Text, or the cue sheet's TITLE
  std::string performer;               // CD-Text, or the cue sheet's PERFORMER
  bool operator==(const TrackDetail&) const = default;
};

struct CdText {
  std::string title;      // the album's
  std::string performer;  // the album's
  // CD-Text packs as the image carries them (18 bytes each: type, track,
  // sequence, block/position, 12 bytes of text, CRC), from a .toc CD_TEXT
  // block or a .nrg CDTX chunk; empty for a cue sheet.
  std::vector<std::uint8_t> packs;
  bool operator==(const CdText&) const = default;
};

struct DiscImage {
  DiscToc toc;                       // what the drive answers
  std::vector<TrackDetail> details;  // one per toc.tracks entry, in the same order
  // In order, without gaps or overlaps, covering the samples of absolute
  // frames [LEAD_IN_FRAMES, toc.leadOut).
  std::vector<Extent> layout;
  CdText cdText;
  std::string catalog;             // media catalogue number, 13 digits, or empty
  std::vector<std::string> notes;  // remarks that did not stop the reading, one short line each
};

// Whether an image of data tracks only is read (for a stand-in drive,
// which holds any disc) or refused as "a data disc" (for a player).
enum class DataDiscs : std::uint8_t { kRefused, kRead };

// Reads a cue sheet (.cue), a cdrdao table of contents (.toc) or a Nero
// image (.nrg), chosen by the name's ending. On failure, reason is one short
// line naming the file (and line, where there is one) and what is wrong.
std::optional<DiscImage> ReadDiscImage(const std::string& path, std::string& reason,
                                       DataDiscs data = DataDiscs::kRefused);

// The extent that holds an absolute sample (frame * 588 + n), or nullptr
// outside the disc's audio. The extents after it in image.layout follow on
// without a gap, so a sector is read from this one and, when it ends inside
// the sector, the next.
const Extent* ExtentAt(const DiscImage& image, std::uint64_t sample);

// Why a layout does not cover [LEAD_IN_FRAMES, leadOut) exactly once, in
// order, or empty when it does.
std::string LayoutProblem(const DiscImage& image);

}  // namespace host
