// Cue sheets through libcue, with the lengths of their files from libsndfile
// (sound files) or from their size (raw sectors). PREGAP and POSTGAP add
// silence that is in no file; INDEX 00 gaps are part of the file.
#include <libcue.h>
#include <sndfile.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "host/image/disc_toc.h"
#include "host/image/image_files.h"

namespace host {
namespace {

long BlockSize(enum TrackMode mode) {
  switch (mode) {
    case MODE_MODE1:
    case MODE_MODE2_FORM1:
      return 2048;
    case MODE_MODE2:
      return 2336;
    case MODE_MODE2_FORM2:
      return 2324;
    case MODE_MODE2_FORM_MIX:
      return 2332;
    default:
      return 2352;
  }
}

// Frames of audio in a sound file (WAVE, FLAC, AIFF, ...), a partial frame
// counting as a whole one; -1 when it cannot be read.
long SoundFileFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  sf_close(file);
  if (info.samplerate <= 0 || info.frames < 0) return -1;
  return static_cast<long>((info.frames * 75 + info.samplerate - 1) / info.samplerate);
}

bool IsBinaryFile(const std::string& name) {
  return HasSuffix(name, ".bin") || HasSuffix(name, ".img") || HasSuffix(name, ".raw");
}

}  // namespace

std::optional<DiscToc> ParseCueSheet(const std::string& text, const std::string& directory, std::string& error) {
  std::unique_ptr<Cd, void (*)(Cd*)> cd(cue_parse_string(text.c_str()), cd_delete);
  if (!cd) {
    error = "not a cue sheet";
    return std::nullopt;
  }
  const int count = cd_get_ntrack(cd.get());
  if (count < 1) {
    error = "no tracks";
    return std::nullopt;
  }
  if (count > 99) {
    error = "more than 99 tracks";
    return std::nullopt;
  }
  DiscToc toc;
  long fileBase = 0;  // frames of the files before the current one
  long shift = 0;     // silence that PREGAP and POSTGAP add, not in any file
  int i = 1;
  while (i <= count) {
    // The tracks that share one file.
    const char* name = track_get_filename(cd_get_track(cd.get(), i));
    if (name == nullptr) {
      error = "a track without a FILE";
      return std::nullopt;
    }
    const std::string file = name;
    int last = i;
    while (last < count) {
      const char* next = track_get_filename(cd_get_track(cd.get(), last + 1));
      if (next == nullptr || file != next) break;
      ++last;
    }
    const std::string path = !file.empty() && file[0] == '/' ? file : directory + "/" + file;
    const Track* lastTrack = cd_get_track(cd.get(), last);
    const long lastStart = track_get_index(lastTrack, 1);
    if (lastStart < 0) {
      error = "a track without INDEX 01";
      return std::nullopt;
    }
    long frames = -1;
    const long bytes = RegularFileBytes(path);
    if (bytes < 0) {
      error = "cannot read " + path;
      return std::nullopt;
    }
    if (IsBinaryFile(file) || track_get_mode(lastTrack) != MODE_AUDIO || SoundFileFrames(path) < 0) {
      // Raw sectors: what comes before the last track at each track's own
      // sector size, the rest at the last track's.
      long before = 0;
      for (int t = i; t < last; ++t) {
        const long from = track_get_index(cd_get_track(cd.get(), t), 1);
        const long to = track_get_index(cd_get_track(cd.get(), t + 1), 1);
        before += (to - from) * BlockSize(track_get_mode(cd_get_track(cd.get(), t)));
      }
      before += track_get_index(cd_get_track(cd.get(), i), 1) * BlockSize(track_get_mode(cd_get_track(cd.get(), i)));
      frames = lastStart + (bytes - before) / BlockSize(track_get_mode(lastTrack));
    } else {
      frames = SoundFileFrames(path);
    }
    if (frames <= lastStart) {
      error = file + " ends before its last track starts";
      return std::nullopt;
    }
    for (int t = i; t <= last; ++t) {
      const Track* track = cd_get_track(cd.get(), t);
      const long index0 = track_get_index(track, 0);
      const long index1 = track_get_index(track, 1);
      if (index1 < 0) {
        error = "a track without INDEX 01";
        return std::nullopt;
      }
      // libcue reports an INDEX 00 gap as a pre-gap too; only a PREGAP is silence outside the file.
      const long pregap = track_get_zero_pre(track);
      if (index0 < 0 && pregap > 0) shift += pregap;
      DiscToc::Track entry;
      entry.start = static_cast<std::uint32_t>(kLeadInFrames + fileBase + shift + index1);
      std::uint8_t control = 0;
      if (track_get_mode(track) != MODE_AUDIO || track_is_set_flag(track, FLAG_DATA) != 0) control |= 0x4;
      if (track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0) control |= 0x1;
      if (track_is_set_flag(track, FLAG_COPY_PERMITTED) != 0) control |= 0x2;
      if (track_is_set_flag(track, FLAG_FOUR_CHANNEL) != 0) control |= 0x8;
      entry.control = control;
      toc.tracks.push_back(entry);
      const long postgap = track_get_zero_post(track);
      if (postgap > 0) shift += postgap;
    }
    fileBase += frames;
    i = last + 1;
  }
  toc.leadOut = static_cast<std::uint32_t>(kLeadInFrames + fileBase + shift);
  if (std::string why = TocProblem(toc); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  return toc;
}

std::optional<DiscToc> LoadCueSheet(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().find('\0') != std::string::npos) {
    error = "not a cue sheet";
    return std::nullopt;
  }
  return ParseCueSheet(text.str(), DirectoryOf(path), error);
}

}  // namespace host
