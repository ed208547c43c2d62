// What every image fuzzer checks of a reader's answer, and the folder of
// files the fuzzed sheets may name.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/image/disc_image.h"
#include "host/image/layout_builder.h"

namespace fuzz {

// a.bin: 20000 raw sectors (sparse); b.bin: 300; a.wav: two seconds of CD
// audio; Upper.WAV for the letter-case lookup.
inline const std::string& ImageFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/zq-fuzz-images-XXXXXX";
    std::string f = mkdtemp(pattern);
    std::filesystem::resize_file((std::ofstream(f + "/a.bin"), f + "/a.bin"), 2352 * 20000);
    std::filesystem::resize_file((std::ofstream(f + "/b.bin"), f + "/b.bin"), 2352 * 300);
    for (const char* name : {"/a.wav", "/Upper.WAV"}) {
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* s = sf_open((f + name).c_str(), SFM_WRITE, &info);
      std::vector<short> silence(44100 * 2 * 2, 0);
      sf_writef_short(s, silence.data(), 44100 * 2);
      sf_close(s);
    }
    return f;
  }();
  return folder;
}

// An image is one a drive could hold; a refusal is one line.
inline void Check(const std::optional<host::DiscImage>& image, const std::string& reason) {
  if (image) {
    if (!host::ImageProblem(*image).empty()) std::abort();
    for (const host::Extent& e : image->layout) {
      if (host::ExtentAt(*image, e.at) != &e) std::abort();
      if (e.format == host::SampleFormat::kSoundFile && (e.channels < 1 || e.channels > 2)) std::abort();
    }
  } else if (reason.empty() || reason.find('\n') != std::string::npos || reason.size() > 400) {
    std::abort();
  }
}

}  // namespace fuzz
