// Random Nero images into a disc image. The input is the image's end (its
// chunks and footer); its first two bytes say how many sectors of audio
// stand before it, so that offsets into a large image stay in reach of a
// small input.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "host/image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t sectors = static_cast<std::uint64_t>(data[0]) << 8 | data[1];
  const std::string_view tail(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string reason;
  fuzz::Check(host::ParseNrgImage(tail, sectors * 2352 + tail.size(), "/nonexistent/fuzz.nrg", reason), reason);
  return 0;
}
