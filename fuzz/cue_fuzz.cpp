// Random cue sheets through the prescan and libcue into a disc image.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "host/image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  fuzz::Check(host::ParseCueSheet(text, fuzz::ImageFolder(), "fuzz.cue", reason), reason);
  return 0;
}
