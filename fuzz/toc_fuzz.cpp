// Random cdrdao .toc files into a disc image.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "host/image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  fuzz::Check(host::ParseTocFile(text, fuzz::ImageFolder(), "fuzz.toc", reason), reason);
  return 0;
}
