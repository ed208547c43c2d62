// The FFmpeg decoder lives in a part of its own, zembrovalithquarnex-ffmpeg.so
// (host/module/loaded_module.h), loaded the first time a file libsndfile
// cannot read is opened. This is what the two sides share.
#pragma once

#include <memory>
#include <string>

#include "host/image/sound_decoder.h"

namespace host {

inline constexpr const char* kFfmpegModule = "zembrovalithquarnex-ffmpeg";
inline constexpr const char* kFfmpegOpenSymbol = "zq_open_with_ffmpeg";
// What OpenWithFfmpeg's reason starts with when the part or FFmpeg's own
// libraries cannot be loaded.
inline constexpr const char* kFfmpegMissing = "FFmpeg cannot be loaded";

// The part's entry: OpenWithFfmpeg, as sound_decoder.h says it.
using OpenWithFfmpegEntry = SoundDecoder* (*)(std::unique_ptr<ByteSource>& bytes, std::string& reason);

}  // namespace host
