// What a scratch leaves in a sector the drive still reads (the c2= fault):
// one sample in 50 of each channel replaced by noise, the same ones at
// every read, and the C2 error pointers that flag them (a bit for each of
// the sector's 2352 bytes, the first byte's highest bit for its first
// byte), as a drive whose error correction gave up on them reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fakecd {

inline constexpr std::size_t kErrorPointerBytes = 294;
inline constexpr std::size_t kDamageSpacing = 50;  // one sample in this many, of each channel

// Whether value `value` (0 to 1175: sample value / 2, left then right) of
// sector `lba` is one a scratch spoils.
bool DamagedValue(std::int32_t lba, std::size_t value);
// Spoils those values of a sector's 2352 little-endian bytes with noise.
void DamageSector(std::int32_t lba, std::uint8_t* sector);
// Sets the bits of the sector's spoiled bytes in `pointers` (294 bytes,
// the others left as they are).
void FlagDamage(std::int32_t lba, std::uint8_t* pointers);

}  // namespace fakecd
