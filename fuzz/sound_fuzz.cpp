// Random bytes as a sound file: each decoder (libsndfile, FFmpeg) either
// refuses them with one line or gives a file a CD can play, whose reads,
// forward, back and past its end, stay within what they are asked for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/image/ffmpeg_module.h"
#include "host/image/sound_decoder.h"
#include "host/module/loaded_module.h"

// FFmpeg's part loaded before the first input, so that its code is in the
// coverage from the start (and a part that cannot be loaded stops the run
// rather than leaving FFmpeg unfuzzed).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string reason;
  if (host::ModuleSymbol(host::kFfmpegModule, host::kFfmpegOpenSymbol, reason) == nullptr) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  auto decoder = host::OpenSoundDecoder(host::MemoryBytes(bytes), "fuzz.wav", reason);
  if (!decoder) {
    if (reason.empty() || reason.find('\n') != std::string::npos || reason.size() > 400) std::abort();
    return 0;
  }
  const host::SoundFileInfo info = decoder->info();
  if (info.rate != 44100 || info.channels < 1 || info.channels > 2 || info.frames == 0) std::abort();
  constexpr std::uint64_t kChunk = 1024;
  // One guard value past what each read may write.
  std::vector<std::int16_t> pcm(kChunk * 2 + 1, 0x5A5A);
  const std::uint64_t starts[] = {0, info.frames / 2, 0, info.frames - 1, info.frames, info.frames + kChunk};
  for (const std::uint64_t at : starts) {
    const std::uint64_t want = kChunk;
    const std::uint64_t got = decoder->Read(at, pcm.data(), want);
    if (got > want || (at >= info.frames && got != 0)) std::abort();
    if (pcm[kChunk * static_cast<std::size_t>(info.channels)] != 0x5A5A) std::abort();
  }
  return 0;
}
