/*
 * Turns a Sense into what callers get back: the 18-byte fixed-format block, or an errno. Both
 * functions work from their argument alone.
 */
#include "fakecd/sense.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace fakecd {

std::size_t WriteSense(const Sense& sense, std::uint8_t* into, std::size_t room) {
  std::array<std::uint8_t, kSenseBytes> data{};
  data[0] = 0x70;
  // LBA 0 counts as valid; a negative value leaves bytes 3 to 6 zero. The order is big-endian:
  // 0x00012345 is stored as 00 01 23 45.
  if (sense.information >= 0) {
    data[0] |= 0x80;  // the information field is valid
    const auto value = static_cast<std::uint32_t>(sense.information);
    data[3] = static_cast<std::uint8_t>(value >> 24);
    data[4] = static_cast<std::uint8_t>(value >> 16);
    data[5] = static_cast<std::uint8_t>(value >> 8);
    data[6] = static_cast<std::uint8_t>(value);
  }
  data[2] = sense.key;
  // Counts the bytes after this one: 18 - 8 = 10.
  data[7] = kSenseBytes - 8;
  data[12] = sense.asc;
  data[13] = sense.ascq;
  // A short buffer gets only the leading bytes.
  const std::size_t n = std::min(room, data.size());
  std::copy_n(data.begin(), n, into);
  return n;
}

int ErrnoOf(const Sense& sense) {
  switch (sense.key) {
    case 0x00:
      return 0;
    case 0x02:
      return ENOMEDIUM;
    case 0x05:
      return sense.asc == 0x20 && sense.ascq == 0x00 ? EOPNOTSUPP : EIO;
    default:
      return EIO;
  }
}

}  // namespace fakecd
