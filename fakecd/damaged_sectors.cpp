#include "fakecd/damaged_sectors.h"

namespace fakecd {
namespace {

constexpr std::size_t kValues = 1176;

// Noise that depends only on where it is: every read of the sector gives
// the same wrong values, as a scratch does.
std::uint16_t Noise(std::int32_t lba, std::size_t value) {
  std::uint32_t x = static_cast<std::uint32_t>(lba) * 2654435761u ^ static_cast<std::uint32_t>(value) * 40503u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return static_cast<std::uint16_t>(x);
}

}  // namespace

bool DamagedValue(std::int32_t lba, std::size_t value) {
  // The channels' spoiled samples half the spacing apart, and moved on a
  // little from one sector to the next.
  const std::size_t sample = value / 2;
  const std::size_t shift = (value % 2) * (kDamageSpacing / 2) + static_cast<std::size_t>(lba) * 7;
  return (sample + shift) % kDamageSpacing == 0;
}

void DamageSector(std::int32_t lba, std::uint8_t* sector) {
  for (std::size_t v = 0; v < kValues; ++v) {
    if (!DamagedValue(lba, v)) continue;
    const std::uint16_t noise = Noise(lba, v);
    sector[2 * v] = static_cast<std::uint8_t>(noise & 0xFF);
    sector[2 * v + 1] = static_cast<std::uint8_t>(noise >> 8);
  }
}

void FlagDamage(std::int32_t lba, std::uint8_t* pointers) {
  // Value v is bytes 2v and 2v + 1: bits 7 - 2 (v % 4) and the one below
  // it of pointer byte v / 4.
  for (std::size_t v = 0; v < kValues; ++v)
    if (DamagedValue(lba, v)) pointers[v / 4] |= static_cast<std::uint8_t>(0xC0 >> (2 * (v % 4)));
}

}  // namespace fakecd
