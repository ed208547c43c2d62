/*
 * Turns a TestDisc into an answer function that holds its own copy of the disc.
 */
#include "tests/doubles/toc_answer.h"

#include "os2/little_endian.h"

RecordingDrive::Answer TocAnswer(TestDisc disc) {
  // A first of 1 with three starts gives a last of 3.
  if (disc.last == 0) disc.last = static_cast<std::uint8_t>(disc.first + disc.starts.size() - 1);
  return [disc](ULONG category, ULONG function, const std::uint8_t* params, std::uint8_t* data, ULONG) -> APIRET {
    const Request r{category, function};
    if (r == request::SectorSize) {
      PutLe16(data, disc.sectorSize);
    } else if (r == request::VolumeSize) {
      PutLe32(data, disc.sectors);
    } else if (r == request::AudioDisc) {
      data[0] = disc.first;
      data[1] = disc.last;
      PutLe32(data + 2, disc.leadOut);
    } else if (r == request::AudioTrack) {
      // The track number arrives in the parameters: with first 1, track 3 reads starts[2], and a
      // track outside the list is refused.
      const int i = params[CDROM_PARAM_MODE] - disc.first;
      if (i < 0 || i >= static_cast<int>(disc.starts.size())) return ERROR_DRV_INVALID_PARAMETER;
      PutLe32(data, disc.starts[static_cast<std::size_t>(i)]);
    }
    // Other kinds of request succeed too, with their data left as it was.
    return NO_ERROR;
  };
}
