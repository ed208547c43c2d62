#include "host/audio/channel_gains.h"

#include <algorithm>

namespace host::audio {

void ApplyGains(const Channels& channels, const std::int16_t* in, std::int16_t* out, std::size_t samples) {
  const int source[2] = {channels.input[0] < 2 ? channels.input[0] : -1,
                         channels.input[1] < 2 ? channels.input[1] : -1};
  const std::int32_t volume[2] = {channels.volume[0], channels.volume[1]};
  // Each output its own channel (the usual case): one simple pass, which
  // the compiler turns into vector code; at full volume the samples as they
  // are.
  if (source[0] == 0 && source[1] == 1) {
    if (volume[0] == 255 && volume[1] == 255) {
      if (out != in) std::copy_n(in, 2 * samples, out);
      return;
    }
    // In single precision, which vector code does several at a time, and
    // multiplying by 1/255 rather than dividing. The product of sample and
    // volume is exact (under 2^24); 1/255 rounded to single precision lies
    // above 1/255, by less than 2^-27 of it, so a whole quotient comes out
    // whole (or just above), and any other stays far short of the next
    // whole number, which is at least 1/255 away: truncating gives exactly
    // the integer division's result (a test tries every sample at every
    // volume).
    const float left = static_cast<float>(volume[0]);
    const float right = static_cast<float>(volume[1]);
    constexpr float kOver255 = 1.0f / 255.0f;
    for (std::size_t i = 0; i < samples; ++i) {
      out[2 * i] = static_cast<std::int16_t>(static_cast<float>(in[2 * i]) * left * kOver255);
      out[2 * i + 1] = static_cast<std::int16_t>(static_cast<float>(in[2 * i + 1]) * right * kOver255);
    }
    return;
  }
  for (std::size_t i = 0; i < samples; ++i) {
    const std::int32_t l = in[2 * i];
    const std::int32_t r = in[2 * i + 1];
    for (int o = 0; o < 2; ++o) {
      const std::int32_t s = source[o] < 0 ? 0 : (source[o] == 0 ? l : r);
      // Integer division truncates toward zero: symmetric, exact at 0 and 255.
      out[2 * i + static_cast<std::size_t>(o)] = static_cast<std::int16_t>(s * volume[o] / 255);
    }
  }
}

}  // namespace host::audio
