// Disc images that libcdio reads (cdrdao .toc, Nero .nrg and others).
#include <cdio/cdio.h>

#include "host/image/cdio_open.h"
#include "host/image/disc_toc.h"
#include "host/image/image_files.h"

namespace host {

// Reads the track table of an image through libcdio into a DiscToc, which is returned only once
// TocProblem finds nothing against it. Each failure returns nullopt with the cause in error.
std::optional<DiscToc> LoadCdioImage(const std::string& path, std::string& error) {
  if (RegularFileBytes(path) < 0) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  // A name with none of these suffixes leaves the driver as DRIVER_UNKNOWN.
  driver_id_t driver = DRIVER_UNKNOWN;
  if (HasSuffix(path, ".toc"))
    driver = DRIVER_CDRDAO;
  else if (HasSuffix(path, ".nrg"))
    driver = DRIVER_NRG;
  else if (HasSuffix(path, ".cue"))
    driver = DRIVER_BINCUE;
  CdIo_t* cdio = OpenCdio(path, driver);
  if (cdio == nullptr) {
    error = "not a disc image libcdio can read";
    return std::nullopt;
  }
  DiscToc toc;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t last = cdio_get_last_track_num(cdio);
  if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || last < first) {
    // The handle is a raw pointer, so each return after a successful open must come after a
    // destroy.
    cdio_destroy(cdio);
    error = "no tracks";
    return std::nullopt;
  }
  toc.firstTrack = first;
  for (int t = first; t <= last; ++t) {
    const auto track = static_cast<track_t>(t);
    DiscToc::Track entry;
    const lba_t lba = cdio_get_track_lba(cdio, track);
    entry.start = lba == CDIO_INVALID_LBA ? 0 : static_cast<std::uint32_t>(lba);
    // The bits add up: an audio track with pre-emphasis and copying permitted gives 0x1 | 0x2 =
    // 0x3. The flag queries can also answer unknown or error, so comparing with TRUE leaves the
    // bit clear then.
    std::uint8_t control = 0;
    if (cdio_get_track_format(cdio, track) != TRACK_FORMAT_AUDIO) control |= 0x4;
    if (cdio_get_track_preemphasis(cdio, track) == CDIO_TRACK_FLAG_TRUE) control |= 0x1;
    if (cdio_get_track_copy_permit(cdio, track) == CDIO_TRACK_FLAG_TRUE) control |= 0x2;
    if (cdio_get_track_channels(cdio, track) == 4) control |= 0x8;
    entry.control = control;
    toc.tracks.push_back(entry);
  }
  const lba_t leadOut = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
  toc.leadOut = leadOut == CDIO_INVALID_LBA ? 0 : static_cast<std::uint32_t>(leadOut);
  // The table holds plain copies by now, so the check below needs no handle.
  cdio_destroy(cdio);
  if (std::string why = TocProblem(toc); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  return toc;
}

}  // namespace host
