// What the drivers need to read and write the IOCtl packets: little-endian
// words and Red Book addresses (byte 0 frame, 1 second, 2 minute) against
// frame counts.
#pragma once

#include <cstdint>

namespace host {

inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline constexpr std::uint32_t FramesOfRedBook(std::uint32_t redBook) {
  return ((redBook >> 16) & 0xFF) * 4500 + ((redBook >> 8) & 0xFF) * 75 + (redBook & 0xFF);
}

inline constexpr std::uint32_t RedBookOfFrames(std::uint32_t frames) {
  return (frames / 4500) << 16 | (frames / 75 % 60) << 8 | frames % 75;
}

}  // namespace host
