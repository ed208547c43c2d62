// Disc images written to a fresh folder for one test.
#pragma once

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ImageFolder {
 public:
  ImageFolder() {
    char pattern[] = "/tmp/zq-images-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ImageFolder() { std::filesystem::remove_all(path_); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // The folder's own time set back, as a folder left alone for a while.
  void Age(int seconds = 60) const {
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= seconds;
    utimensat(AT_FDCWD, path_.c_str(), times, 0);
  }
  // A raw file of this many 2352-byte sectors.
  std::string Raw(const std::string& name, long sectors, long sectorBytes = 2352) const {
    std::filesystem::resize_file(Write(name, ""), static_cast<std::uintmax_t>(sectors * sectorBytes));
    return Path(name);
  }
  // A sound file this many samples long, CD audio (44.1 kHz stereo) unless told.
  std::string Sound(const std::string& name, long samples, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    int rate = 44100, int channels = 2) const {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    std::vector<short> silence(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels), 0);
    sf_writef_short(f, silence.data(), samples);
    sf_close(f);
    return Path(name);
  }

 private:
  std::string path_;
};

// Nero images built byte by byte: the tracks' sectors, the chunks, the
// footer. A track is its sectors in the file, the first pregap of them
// before index 1.
struct NrgTrack {
  long sectors = 0;
  long pregap = 0;
  bool audio = true;
  std::string isrc{};  // 12 characters, or none
};

inline std::string Be(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

inline std::string Le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

inline std::string NrgChunk(const std::string& id, const std::string& data) { return id + Be(data.size(), 4) + data; }

inline char ToBcd(int v) { return static_cast<char>((v / 10) << 4 | (v % 10)); }

// CUEX (sector addresses) or CUES (BCD times) for these tracks, from the
// lead-in to the lead-out.
inline std::string NrgCues(const std::vector<NrgTrack>& tracks, bool msf, int first = 1) {
  auto entry = [msf](int control, int track, int index, long lba) {
    std::string e;
    e += static_cast<char>(control << 4 | 1);
    e += track == 0xAA ? static_cast<char>(0xAA) : ToBcd(track);
    e += ToBcd(index);
    e += '\0';
    if (msf) {
      const long f = lba + 150;
      e += '\0';
      e += ToBcd(static_cast<int>(f / 4500));
      e += ToBcd(static_cast<int>(f / 75 % 60));
      e += ToBcd(static_cast<int>(f % 75));
    } else {
      e += Be(static_cast<std::uint32_t>(static_cast<std::int32_t>(lba)), 4);
    }
    return e;
  };
  std::string data = entry(0, 0, 0, -150);
  long at = 0;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const int control = tracks[t].audio ? 0 : 4;
    const int number = static_cast<int>(t) + first;
    if (tracks[t].pregap > 0) data += entry(control, number, 0, at);
    data += entry(control, number, 1, at + tracks[t].pregap);
    at += tracks[t].sectors;
  }
  return data + entry(0, 0xAA, 1, at);
}

// DAOX (64-bit offsets) or DAOI (32-bit) for tracks whose sectors follow
// each other from the file's start.
inline std::string NrgDao(const std::vector<NrgTrack>& tracks, bool wide, int first = 1) {
  std::string data = Be(0, 4) + std::string(13, '\0') + std::string(3, '\0');
  data += static_cast<char>(first);
  data += static_cast<char>(first + static_cast<int>(tracks.size()) - 1);
  std::uint64_t at = 0;
  const int width = wide ? 8 : 4;
  for (const NrgTrack& t : tracks) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(t.sectors) * 2352;
    std::string isrc = t.isrc;
    isrc.resize(12, '\0');
    data += isrc + Be(2352, 2) + std::string(1, t.audio ? '\x07' : '\0') + std::string(3, '\0');
    data += Be(at, width) + Be(at + static_cast<std::uint64_t>(t.pregap) * 2352, width) + Be(at + bytes, width);
    at += bytes;
  }
  return NrgChunk(wide ? "DAOX" : "DAOI", data);
}

// A whole image: sectors, the chunks given (a cue chunk and a DAO chunk
// made from the tracks when chunks is empty), END!, the footer.
inline std::string NrgBytes(const std::vector<NrgTrack>& tracks, bool wide, std::string chunks = {}) {
  long sectors = 0;
  for (const NrgTrack& t : tracks) sectors += t.sectors;
  std::string image(static_cast<std::size_t>(sectors) * 2352, '\0');
  if (chunks.empty())
    chunks = NrgChunk(wide ? "CUEX" : "CUES", NrgCues(tracks, !wide)) + NrgDao(tracks, wide) +
             NrgChunk("SINF", Be(tracks.size(), 4));
  const std::uint64_t list = image.size();
  image += chunks + NrgChunk("END!", "");
  image += wide ? "NER5" + Be(list, 8) : "NERO" + Be(list, 4);
  return image;
}
