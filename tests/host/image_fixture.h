// Disc images written to a fresh folder for one test.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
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
  // A raw file of this many 2352-byte sectors.
  std::string Raw(const std::string& name, long sectors, long sectorBytes = 2352) const {
    std::filesystem::resize_file(Write(name, ""), static_cast<std::uintmax_t>(sectors * sectorBytes));
    return Path(name);
  }
  // A sound file of CD audio (44.1 kHz stereo) this many samples long.
  std::string Sound(const std::string& name, long samples, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) const {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    std::vector<short> silence(static_cast<std::size_t>(samples) * 2, 0);
    sf_writef_short(f, silence.data(), samples);
    sf_close(f);
    return Path(name);
  }

 private:
  std::string path_;
};
