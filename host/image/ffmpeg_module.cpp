/*
 * Forwards an open request to the FFmpeg part's entry point, looked up by name at run time.
 */
#include "host/image/ffmpeg_module.h"

#include "host/module/loaded_module.h"

namespace host {

std::unique_ptr<SoundDecoder> OpenWithFfmpeg(std::unique_ptr<ByteSource>& bytes, std::string& reason) {
  std::string why;
  const auto open = reinterpret_cast<OpenWithFfmpegEntry>(ModuleSymbol(kFfmpegModule, kFfmpegOpenSymbol, why));
  // Returns before bytes is touched, so the caller still owns it.
  if (open == nullptr) {
    reason = std::string(kFfmpegMissing) + ": " + why;
    return nullptr;
  }
  // The entry hands over a released raw pointer, or null with reason set.
  return std::unique_ptr<SoundDecoder>(open(bytes, reason));
}

}  // namespace host
