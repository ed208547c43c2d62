// Nero images: the sectors of the disc, then a list of chunks that describe
// it, then a footer that says where the list begins ("NERO" and a 32-bit
// offset in old images, "NER5" and a 64-bit one in new). All numbers are
// big-endian. The table comes from the cue chunk (CUES: BCD times, CUEX:
// sector addresses), where each track's sectors lie in the file from the
// disc-at-once chunk (DAOI, DAOX) or, for track-at-once images, the track
// chunk (ETNF, ETN2). Every number is checked against the file before use.
// A track-at-once disc has a two-second pre-gap before each track after the
// first that the file does not hold: a track chunk's start counts sectors
// of the file, and the disc's address is that plus the gaps before it.
#include <algorithm>
#include <map>

#include "host/image/cd_text_packs.h"
#include "host/image/image_files.h"
#include "host/image/image_readers.h"
#include "host/image/layout_builder.h"

namespace host {
namespace {

constexpr int kMaxChunks = 4096;

std::uint64_t Be(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

int Bcd(std::uint8_t b) { return (b >> 4) <= 9 && (b & 0xf) <= 9 ? (b >> 4) * 10 + (b & 0xf) : -1; }

struct Chunk {
  std::string id;
  std::uint64_t offset = 0;  // of the chunk's data, in the file
  std::string_view data;
};

struct Cue {
  int track = 0;  // 1-99, or 0xAA for the lead-out
  int index = 0;
  std::uint8_t control = 0;
  long lba = 0;
};

struct Placed {
  std::uint64_t from = 0;  // bytes in the file
  std::uint64_t to = 0;
  std::uint64_t sectorBytes = 2352;
  bool atLba = false;  // track-at-once: the first sector goes to firstLba, else to index 1 less the pre-gap
  long firstLba = 0;
};

class NrgReader {
 public:
  NrgReader(std::string_view tail, std::uint64_t size, const std::string& path)
      : tail_(tail), size_(size), path_(path) {}

  std::optional<DiscImage> Read(std::string& reason) {
    if (!Footer() || !Walk() || !Table() || !Places() || !Build()) {
      reason = Verdict(why_, BaseName(path_));
      return std::nullopt;
    }
    return std::move(image_);
  }

 private:
  bool Fail(const std::string& what) {
    why_ = what;
    return false;
  }
  std::string_view At(std::uint64_t offset, std::uint64_t bytes) const {
    return tail_.substr(static_cast<std::size_t>(offset - (size_ - tail_.size())), static_cast<std::size_t>(bytes));
  }

  bool Footer() {
    if (size_ < 8 || tail_.size() < 8) return Fail("too short for a Nero image");
    if (tail_.size() > size_) return Fail("more bytes than the image has");
    if (size_ >= 12 && tail_.size() >= 12 && tail_.substr(tail_.size() - 12, 4) == "NER5") {
      listStart_ = Be(tail_, tail_.size() - 8, 8);
      listEnd_ = size_ - 12;
    } else if (tail_.substr(tail_.size() - 8, 4) == "NERO") {
      listStart_ = Be(tail_, tail_.size() - 4, 4);
      listEnd_ = size_ - 8;
    } else {
      return Fail("not a Nero image: no NERO or NER5 footer");
    }
    if (listStart_ >= listEnd_) return Fail("the chunk list starts past the end of the file");
    if (listStart_ < size_ - tail_.size())
      return Fail("a chunk list of " + std::to_string((listEnd_ - listStart_) >> 10) + " KiB, more than a disc needs");
    return true;
  }

  bool Walk() {
    std::uint64_t at = listStart_;
    for (int n = 0;; ++n) {
      if (n == kMaxChunks) return Fail("more than " + std::to_string(kMaxChunks) + " chunks");
      if (at == listEnd_) return Fail("the chunk list has no END!");
      if (listEnd_ - at < 8) return Fail("the chunk list is cut short");
      const std::string id(At(at, 4));
      const std::uint64_t length = Be(At(at + 4, 4), 0, 4);
      for (const char c : id)
        if (c < 0x20 || c > 0x7e) return Fail("a chunk without a name at byte " + std::to_string(at));
      if (length > listEnd_ - at - 8)
        return Fail("chunk " + id + " at byte " + std::to_string(at) + " runs past the end of the file");
      if (id == "END!") return true;
      if (!chunks_.count(id))
        chunks_[id] = Chunk{id, at + 8, At(at + 8, length)};
      else if ((id == "CUEX" || id == "CUES") && image_.notes.empty())
        image_.notes.push_back("only the first session is read");
      at += 8 + length;
    }
  }

  bool Table() {
    const bool msf = chunks_.count("CUES") != 0 && chunks_.count("CUEX") == 0;
    auto found = chunks_.find(msf ? "CUES" : "CUEX");
    if (found == chunks_.end()) return true;  // a track-at-once image: the table comes from ETNF/ETN2
    const std::string_view data = found->second.data;
    const std::string name = found->second.id;
    if (data.size() % 8 != 0 || data.empty()) return Fail(name + " chunk is not whole entries");
    for (std::size_t at = 0; at < data.size(); at += 8) {
      Cue cue;
      cue.control = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[at]) >> 4);
      const auto number = static_cast<std::uint8_t>(data[at + 1]);
      cue.track = number == 0xAA ? 0xAA : Bcd(number);
      cue.index = Bcd(static_cast<std::uint8_t>(data[at + 2]));
      const std::string entry = name + " entry " + std::to_string(at / 8 + 1);
      if (cue.track < 0 || cue.index < 0) return Fail(entry + ": a track or index number that is not BCD");
      if (msf) {
        const int m = Bcd(static_cast<std::uint8_t>(data[at + 5]));
        const int s = Bcd(static_cast<std::uint8_t>(data[at + 6]));
        const int f = Bcd(static_cast<std::uint8_t>(data[at + 7]));
        if (data[at + 4] != 0 || m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return Fail(entry + ": not a BCD time");
        cue.lba = (m * 60L + s) * 75 + f - static_cast<long>(LEAD_IN_FRAMES);
      } else {
        cue.lba = static_cast<std::int32_t>(static_cast<std::uint32_t>(Be(data, at + 4, 4)));
      }
      if (cue.lba < -static_cast<long>(LEAD_IN_FRAMES) || cue.lba >= 100L * 60 * 75)
        return Fail(entry + ": an address outside the disc");
      if (cue.track == 0) continue;  // the lead-in
      if (cue.track == 0xAA) {
        leadOut_ = cue.lba;
        continue;
      }
      if (cue.index > 99) return Fail(entry + ": index " + std::to_string(cue.index));
      cues_.push_back(cue);
    }
    // One track after another, each with its index 1, indexes rising; the
    // first may have any number, as on a disc numbered from another track.
    int track = cues_.empty() ? 0 : cues_.front().track - 1;
    for (std::size_t i = 0; i < cues_.size(); ++i) {
      const Cue& cue = cues_[i];
      if (cue.track != track && cue.track != track + 1)
        return Fail(name + ": track " + std::to_string(cue.track) + " follows track " + std::to_string(track));
      if (i > 0 && cue.lba < cues_[i - 1].lba)
        return Fail(name + ": addresses go backwards at track " + std::to_string(cue.track));
      track = cue.track;
    }
    return true;
  }

  // Where each track's sectors are in the file.
  bool Places() {
    auto dao = chunks_.find(chunks_.count("DAOX") ? "DAOX" : "DAOI");
    if (dao != chunks_.end()) return Dao(dao->second);
    auto etn = chunks_.find(chunks_.count("ETN2") ? "ETN2" : "ETNF");
    if (etn != chunks_.end()) return Etn(etn->second);
    return Fail("no DAOI, DAOX, ETNF or ETN2 chunk");
  }

  bool CheckPlace(int track, const Placed& p) {
    const std::string t = "track " + std::to_string(track);
    if (p.sectorBytes == 0) return Fail(t + ": sectors of no size");
    if (p.from > p.to) return Fail(t + ": ends before it begins");
    if (p.to > listStart_) return Fail(t + ": its sectors lie past the end of the file");
    if ((p.to - p.from) % p.sectorBytes != 0) return Fail(t + ": not whole sectors");
    return true;
  }

  bool Dao(const Chunk& chunk) {
    const std::size_t entry = chunk.id == "DAOX" ? 42 : 30;
    const std::string_view d = chunk.data;
    if (d.size() < 22) return Fail(chunk.id + " chunk is cut short");
    const std::string mcn(d.substr(4, 13));
    if (mcn.find_first_not_of("0123456789") == std::string::npos) image_.catalog = mcn;
    const int first = static_cast<std::uint8_t>(d[20]);
    const int last = static_cast<std::uint8_t>(d[21]);
    if (first < 1 || last < first || last > 99)
      return Fail(chunk.id + ": tracks " + std::to_string(first) + " to " + std::to_string(last));
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    if (22 + count * entry > d.size())
      return Fail(chunk.id + ": " + std::to_string(count) + " tracks do not fit in " + std::to_string(d.size()) +
                  " bytes");
    firstTrack_ = first;
    const int width = chunk.id == "DAOX" ? 8 : 4;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 22 + i * entry;
      // An entry: the track's ISRC (12 characters, or zeros), its sector
      // size (16 bits), its mode and three bytes, then index 0, index 1 and
      // the track's end as byte offsets in the file.
      Placed p;
      p.sectorBytes = Be(d, at + 12, 2);
      const std::string isrc(d.substr(at, 12));
      if (isrc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos)
        isrcs_.push_back(isrc);
      else
        isrcs_.emplace_back();
      const std::uint64_t index0 = Be(d, at + 18, width);
      const std::uint64_t index1 = Be(d, at + 18 + static_cast<std::size_t>(width), width);
      p.from = index0;
      p.to = Be(d, at + 18 + 2 * static_cast<std::size_t>(width), width);
      const int track = first + static_cast<int>(i);
      if (!CheckPlace(track, p)) return false;
      if (index1 < index0 || index1 > p.to)
        return Fail("track " + std::to_string(track) + ": index 1 outside its sectors");
      if ((index1 - index0) % p.sectorBytes != 0)
        return Fail("track " + std::to_string(track) + ": index 1 off a sector boundary");
      pregaps_.push_back(static_cast<long>((index1 - index0) / p.sectorBytes));
      places_.push_back(p);
    }
    if (cues_.empty()) return Fail("a disc-at-once image without a CUES or CUEX chunk");
    return true;
  }

  bool Etn(const Chunk& chunk) {
    const std::size_t entry = chunk.id == "ETN2" ? 32 : 20;
    const std::string_view d = chunk.data;
    if (d.empty() || d.size() % entry != 0) return Fail(chunk.id + " chunk is not whole entries");
    if (d.size() / entry > 99) return Fail("more than 99 tracks");
    const int width = chunk.id == "ETN2" ? 8 : 4;
    const bool table = cues_.empty();  // no cue chunk: the track chunk is the table
    for (std::size_t at = 0; at < d.size(); at += entry) {
      const int track = static_cast<int>(at / entry) + 1;
      Placed p;
      p.from = Be(d, at, width);
      const std::uint64_t length = Be(d, at + static_cast<std::size_t>(width), width);
      const auto mode = Be(d, at + 2 * static_cast<std::size_t>(width), 4);
      const auto lsn = Be(d, at + 2 * static_cast<std::size_t>(width) + 4, 4);
      if (length > listStart_ || p.from > listStart_ - length)
        return Fail("track " + std::to_string(track) + ": its sectors lie past the end of the file");
      p.to = p.from + length;
      bool audio = false;
      switch (mode) {
        case 0:
        case 2:
          p.sectorBytes = 2048;
          break;
        case 3:
          p.sectorBytes = 2336;
          break;
        case 6:
          p.sectorBytes = 2352;
          break;
        case 7:
          p.sectorBytes = 2352;
          audio = true;
          break;
        default:
          return Fail("track " + std::to_string(track) + ": unknown mode " + std::to_string(mode));
      }
      if (!CheckPlace(track, p)) return false;
      if (lsn >= 100u * 60 * 75) return Fail("track " + std::to_string(track) + ": an address outside the disc");
      // On the disc: after the pre-gaps of the tracks before this one.
      const long disc = static_cast<long>(lsn) + static_cast<long>(at / entry) * kTrackAtOncePregap;
      if (table) {
        // Without a cue chunk the sectors go where the track chunk says;
        // with one, at each track's index 1 (the gap is in no file).
        p.firstLba = disc;
        p.atLba = true;
        cues_.push_back(Cue{track, 1, static_cast<std::uint8_t>(audio ? 0 : 0x4), disc});
        leadOut_ = disc + static_cast<long>(length / p.sectorBytes);
      }
      places_.push_back(p);
      pregaps_.push_back(0);
    }
    return true;
  }

  bool Build() {
    // The table of contents, from the cue entries.
    std::vector<long> index0;  // kUnknown where a track has none
    for (const Cue& cue : cues_) {
      const std::size_t t = static_cast<std::size_t>(cue.track - cues_.front().track);
      if (t == image_.toc.tracks.size()) {
        image_.toc.tracks.push_back(DiscToc::Track{0, cue.control});
        image_.details.emplace_back();
        index0.push_back(kUnknown);
        have1_.push_back(false);
      }
      if (cue.index == 0) {
        index0[t] = cue.lba;
      } else if (cue.index == 1) {
        image_.toc.tracks[t].start = static_cast<std::uint32_t>(cue.lba + static_cast<long>(LEAD_IN_FRAMES));
        image_.toc.tracks[t].control = cue.control;
        have1_[t] = true;
      } else {
        if (!have1_[t])
          return Fail("track " + std::to_string(cue.track) + ": index " + std::to_string(cue.index) +
                      " before index 1");
        image_.details[t].indexes.push_back(static_cast<std::uint32_t>(cue.lba + static_cast<long>(LEAD_IN_FRAMES)));
      }
    }
    image_.toc.firstTrack = cues_.empty() ? 1 : cues_.front().track;
    for (std::size_t t = 0; t < image_.toc.tracks.size(); ++t) {
      if (!have1_[t])
        return Fail("track " + std::to_string(image_.toc.firstTrack + static_cast<int>(t)) + " has no index 1");
      const long start = static_cast<long>(image_.toc.tracks[t].start) - static_cast<long>(LEAD_IN_FRAMES);
      // Index 0 of track 1 usually spans the 150 frames before the first
      // track; only what lies after them counts as the track's pre-gap.
      if (index0[t] != kUnknown && index0[t] < start)
        image_.details[t].pregap = static_cast<std::uint32_t>(start - std::max(index0[t], 0L));
    }
    if (image_.toc.tracks.empty()) return Fail("no tracks");
    for (std::size_t t = 0; t < image_.toc.tracks.size(); ++t) {
      const long next = t + 1 < image_.toc.tracks.size() ? image_.toc.tracks[t + 1].start
                                                         : leadOut_ + static_cast<long>(LEAD_IN_FRAMES);
      if (leadOut_ != kUnknown && next <= static_cast<long>(image_.toc.tracks[t].start))
        return Fail("track " + std::to_string(image_.toc.firstTrack + static_cast<int>(t)) + " has no length");
    }
    if (leadOut_ == kUnknown) {
      // No lead-out entry: the end of the last track's sectors.
      const Placed& p = places_.back();
      leadOut_ = static_cast<long>(image_.toc.tracks.back().start) - static_cast<long>(LEAD_IN_FRAMES) +
                 static_cast<long>((p.to - p.from) / p.sectorBytes) - pregaps_.back();
    }
    image_.toc.leadOut = static_cast<std::uint32_t>(std::max(leadOut_ + static_cast<long>(LEAD_IN_FRAMES), 0L));
    if (places_.size() != image_.toc.tracks.size())
      return Fail(std::to_string(image_.toc.tracks.size()) + " tracks in the table, " + std::to_string(places_.size()) +
                  " in the file");
    if (firstTrack_ != 0 && firstTrack_ != image_.toc.firstTrack) return Fail("the chunks disagree on the first track");

    // The audio: each track's sectors where the table puts them, silence
    // between and around them.
    LayoutBuilder layout;
    for (std::size_t t = 0; t < places_.size(); ++t) {
      Placed p = places_[t];
      const long lba =
          p.atLba ? p.firstLba
                  : static_cast<long>(image_.toc.tracks[t].start) - static_cast<long>(LEAD_IN_FRAMES) - pregaps_[t];
      const std::string track = "track " + std::to_string(image_.toc.firstTrack + static_cast<int>(t));
      long begins = lba + static_cast<long>(LEAD_IN_FRAMES);
      if (begins < static_cast<long>(LEAD_IN_FRAMES) && t == 0) {
        // The first track's pre-gap stored in the file: its sectors before
        // the first frame after the lead-in are not played.
        const auto skip = static_cast<std::uint64_t>(static_cast<long>(LEAD_IN_FRAMES) - begins);
        if (skip > (p.to - p.from) / p.sectorBytes) return Fail(track + ": its sectors lie before the disc's start");
        p.from += skip * p.sectorBytes;
        begins = static_cast<long>(LEAD_IN_FRAMES);
      }
      if (begins < static_cast<long>(layout.frame())) return Fail(track + ": its sectors overlap the track before");
      const std::uint64_t sectors = (p.to - p.from) / p.sectorBytes;
      if (static_cast<std::uint64_t>(begins) + sectors > image_.toc.leadOut)
        return Fail(track + ": its sectors run past the lead-out");
      layout.Silence((static_cast<std::uint64_t>(begins) - layout.frame()) * SAMPLES_PER_FRAME);
      if (image_.toc.tracks[t].audio()) {
        if (p.sectorBytes != AUDIO_FRAME_BYTES)
          return Fail(track + ": " + std::to_string(p.sectorBytes) + "-byte sectors, audio needs 2352");
        layout.Raw(path_, SampleFormat::kRawLittleEndian, p.from, sectors * SAMPLES_PER_FRAME);
      } else {
        layout.Silence(sectors * SAMPLES_PER_FRAME);
      }
    }
    if (layout.frame() > image_.toc.leadOut) return Fail("the tracks run past the lead-out");
    layout.Silence((image_.toc.leadOut - layout.frame()) * SAMPLES_PER_FRAME);
    image_.layout = layout.Take();
    for (std::size_t t = 0; t < isrcs_.size() && t < image_.details.size(); ++t) image_.details[t].isrc = isrcs_[t];
    if (auto text = chunks_.find("CDTX"); text != chunks_.end()) {
      if (text->second.data.size() % kCdTextPackBytes != 0) {
        image_.notes.push_back("CD-Text that is not whole packs was left out");
      } else {
        image_.cdText.packs.assign(text->second.data.begin(), text->second.data.end());
        DecodeCdTextPacks(image_);
      }
    }
    if (std::string why = ImageProblem(image_); !why.empty()) return Fail(why);
    return true;
  }

  static constexpr long kUnknown = -1000000;
  static constexpr long kTrackAtOncePregap = 2 * FRAMES_PER_SECOND;
  std::string_view tail_;
  std::uint64_t size_;
  std::string path_;
  std::string why_;
  std::uint64_t listStart_ = 0;
  std::uint64_t listEnd_ = 0;
  std::map<std::string, Chunk> chunks_;
  std::vector<Cue> cues_;
  long leadOut_ = kUnknown;
  int firstTrack_ = 0;
  std::vector<Placed> places_;
  std::vector<long> pregaps_;
  std::vector<bool> have1_;
  std::vector<std::string> isrcs_;  // from a disc-at-once chunk, one per track
  DiscImage image_;
};

}  // namespace

std::optional<DiscImage> ParseNrgImage(std::string_view tail, std::uint64_t size, const std::string& path,
                                       std::string& reason) {
  NrgReader reader(tail, size, path);
  return reader.Read(reason);
}

std::optional<DiscImage> ReadNrgImage(const std::string& path, std::string& reason) {
  auto file = RegularFile::Open(path, reason);
  if (!file) return std::nullopt;
  const std::uint64_t keep = std::min<std::uint64_t>(file->size(), kMaxNrgChunkBytes + 12);
  std::string tail(static_cast<std::size_t>(keep), '\0');
  if (!file->ReadAt(file->size() - keep, tail.data(), tail.size())) {
    reason = Verdict("cannot be read", BaseName(path));
    return std::nullopt;
  }
  return ParseNrgImage(tail, file->size(), path, reason);
}

}  // namespace host
