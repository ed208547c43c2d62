// Random byte streams through the terminal key decoder: no crash, no hang,
// and nothing held back once the stream has gone quiet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::KeyDecoder decoder;
  // Terminfo-like extra sequences from the first bytes.
  if (size > 4 && data[0] == 0x1B) {
    const std::size_t length = data[1] % 8 + 2;
    if (length + 2 <= size) {
      decoder.AddSequence(std::string(reinterpret_cast<const char*>(data) + 2, length), host::PcKey{0, data[1], true});
    }
  }
  host::PcKey key;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // 0xFF stands for a pause long enough for the escape wait to run out.
    if (data[i] == 0xFF) {
      decoder.Timeout();
    } else {
      decoder.Feed(data[i]);
    }
    while (decoder.Next(key)) ++keys;
  }
  decoder.Timeout();
  while (decoder.Next(key)) ++keys;
  if (decoder.Pending()) std::abort();
  if (keys > size) std::abort();  // a key comes from at least one byte
  return 0;
}
