#include "tests/doubles/toc_answer.h"

namespace {
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

RecordingDrive::Answer TocAnswer(TestDisc disc) {
  if (disc.last == 0) disc.last = static_cast<std::uint8_t>(disc.first + disc.starts.size() - 1);
  return [disc](ULONG category, ULONG function, const std::uint8_t* params, std::uint8_t* data, ULONG) -> APIRET {
    if (category == 0x80 && function == 0x63) {
      data[0] = static_cast<std::uint8_t>(disc.sectorSize);
      data[1] = static_cast<std::uint8_t>(disc.sectorSize >> 8);
    } else if (category == 0x80 && function == 0x78) {
      Put32(data, disc.sectors);
    } else if (category == 0x81 && function == 0x61) {
      data[0] = disc.first;
      data[1] = disc.last;
      Put32(data + 2, disc.leadOut);
    } else if (category == 0x81 && function == 0x62) {
      const int i = params[4] - disc.first;
      if (i < 0 || i >= static_cast<int>(disc.starts.size())) return ERROR_DRV_INVALID_PARAMETER;
      Put32(data, disc.starts[static_cast<std::size_t>(i)]);
    }
    return NO_ERROR;
  };
}
