// The CDDB disc identifier, worked out from whole seconds of the disc's
// addresses (absolute: counted from 00:00:00, the lead-in included). Pure
// arithmetic, so that whoever names a disc this way computes the same number.
#pragma once

#include <cstdint>

// The sum of the decimal digits of n; 0 for n <= 0.
inline constexpr std::int32_t CddbDigitSum(std::int32_t n) {
  std::int32_t sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

// The identifier from its three parts: digitSums, the CddbDigitSum of each
// track's start second added up, goes modulo 255 into the top byte; seconds,
// from the first track's start to the lead-out, into bits 8-23; tracks, the
// number of tracks, into the low byte. Nothing is masked, as in every CDDB
// client: a part too large for its field runs into the next field.
inline constexpr std::uint32_t CddbDiscId(std::int32_t digitSums, std::int32_t seconds, std::int32_t tracks) {
  return static_cast<std::uint32_t>(digitSums % 255) << 24 | static_cast<std::uint32_t>(seconds) << 8 |
         static_cast<std::uint32_t>(tracks);
}
