// The drive's four audio outputs applied to CD samples: output 0 is the left
// speaker, output 1 the right; input[o] names the source channel of output o
// (0 left, 1 right, 2 and 3 silence) and volume[o] scales it by volume / 255,
// truncated toward zero. Outputs 2 and 3 are kept but not heard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::audio {

struct Channels {
  std::uint8_t input[4] = {0, 1, 2, 3};
  std::uint8_t volume[4] = {255, 255, 255, 255};
  bool operator==(const Channels&) const = default;
};

// out may be in.
void ApplyGains(const Channels& channels, const std::int16_t* in, std::int16_t* out, std::size_t samples);

}  // namespace host::audio
