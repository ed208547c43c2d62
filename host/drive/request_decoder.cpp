/*
 * Translates between raw request packets and the typed calls of a DriveDevice. DecodeRequest
 * checks the packet, finds its entry by category and function, calls the matching method and
 * writes the answer as little-endian bytes. Devices work in absolute frames, so addresses are
 * converted on the way in and out. Drive::Open wraps a typed handle in a DecodingDevice.
 */
#include "host/drive/request_decoder.h"

#include <cstring>
#include <limits>

#include "host/drive/requests.h"
#include "os2/little_endian.h"
#include "os2/red_book.h"

namespace host {
namespace {

// A start or end address of the play request as an absolute frame; false
// for one no disc can have.
bool AddressOf(std::uint8_t mode, std::uint32_t raw, std::uint32_t& frame) {
  if (mode == CDROM_ADDRESS_REDBOOK) {
    if (!IsValidRedBook(raw)) return false;
    frame = FramesOfRedBook(raw);
    return true;
  }
  // Compared against the limit less the lead-in, because raw + LEAD_IN_FRAMES could wrap round to
  // a small, plausible frame.
  if (raw > std::numeric_limits<std::uint32_t>::max() - LEAD_IN_FRAMES) return false;
  // A mode other than red book is read as a sector number, counted from the end of the lead-in:
  // sector 0 is frame LEAD_IN_FRAMES.
  frame = raw + LEAD_IN_FRAMES;
  return true;
}

}  // namespace

APIRET Drive::Open(std::unique_ptr<os2::CdromDevice>& device) {
  std::unique_ptr<DriveDevice> typed;
  const APIRET rc = OpenDevice(typed);
  if (rc != NO_ERROR) return rc;
  // Success without a handle is reported as not ready, so a DecodingDevice is never built around
  // null.
  if (!typed) return ERROR_NOT_READY;
  device = std::make_unique<DecodingDevice>(std::move(typed));
  return NO_ERROR;
}

APIRET DecodeRequest(DriveDevice& device, ULONG category, ULONG function, const void* params, ULONG paramLength,
                     void* data, ULONG dataLength) {
  const auto* p = static_cast<const std::uint8_t*>(params);
  auto* d = static_cast<std::uint8_t*>(data);
  // The length is tested before memcmp, which would otherwise read past a short packet.
  if (p == nullptr || paramLength < sizeof CDROM_SIGNATURE ||
      std::memcmp(p, CDROM_SIGNATURE, sizeof CDROM_SIGNATURE) != 0)
    return ERROR_INVALID_PARAMETER;
  // A foreign category and an unknown function within a known category get different error codes.
  if (category != IOCTL_CDROMDISK && category != IOCTL_CDROMAUDIO) return ERROR_INVALID_FUNCTION;
  const RequestInfo* info = FindRequest(category, function);
  if (info == nullptr) return ERROR_DRV_UNKNOWN_COMMAND;
  // The cases below index p and d without further checks, so the minimums in the request table
  // must cover the bytes they touch: 8 data bytes for the channels, 6 for DiscInfo, 5 for
  // TrackInfo. A null data pointer is fine for requests that need no data.
  if (paramLength < info->minParams || dataLength < info->minData || (info->minData > 0 && d == nullptr))
    return ERROR_INVALID_PARAMETER;

  switch (info->request) {
    case DriveRequest::Eject:
      return device.Eject();
    case DriveRequest::Status: {
      DriveStatus status;
      const APIRET rc = device.Status(status);
      if (rc != NO_ERROR) return rc;
      // These three bits are reported whatever the device says; the others follow its status.
      std::uint32_t bits = CDSTATUS_RAW_READ | CDSTATUS_AUDIO_SUPPORT | CDSTATUS_REDBOOK;
      if (status.noDisc) bits |= CDSTATUS_NO_DISC;
      if (status.doorOpen) bits |= CDSTATUS_DOOR_OPEN;
      if (status.playing) bits |= CDSTATUS_PLAYING;
      PutLe32(d, bits);
      return NO_ERROR;
    }
    case DriveRequest::SectorSize: {
      std::uint16_t bytes = 0;
      const APIRET rc = device.SectorSize(bytes);
      if (rc == NO_ERROR) PutLe16(d, bytes);
      return rc;
    }
    case DriveRequest::HeadLocation: {
      std::uint32_t frame = 0;
      const APIRET rc = device.HeadLocation(frame);
      if (rc != NO_ERROR) return rc;
      const bool redBook = p[CDROM_PARAM_MODE] == CDROM_ADDRESS_REDBOOK;
      // A head still inside the lead-in is given as sector 0; without the min the unsigned
      // subtraction would wrap to a huge number.
      PutLe32(d, redBook ? RedBookOfFrames(frame) : frame - std::min(frame, LEAD_IN_FRAMES));
      return NO_ERROR;
    }
    case DriveRequest::VolumeSize: {
      std::uint32_t sectors = 0;
      const APIRET rc = device.VolumeSize(sectors);
      if (rc == NO_ERROR) PutLe32(d, sectors);
      return rc;
    }
    case DriveRequest::SetChannels: {
      ChannelControl channels;
      for (int i = 0; i < 4; ++i) {
        // Each channel takes two bytes, input then volume, so channel 3 is at d[6] and d[7].
        // QueryChannels writes the same layout.
        channels.input[i] = d[2 * i];
        channels.volume[i] = d[2 * i + 1];
      }
      return device.SetChannels(channels);
    }
    case DriveRequest::QueryChannels: {
      ChannelControl channels;
      const APIRET rc = device.QueryChannels(channels);
      if (rc != NO_ERROR) return rc;
      for (int i = 0; i < 4; ++i) {
        d[2 * i] = channels.input[i];
        d[2 * i + 1] = channels.volume[i];
      }
      return NO_ERROR;
    }
    case DriveRequest::Play: {
      const std::uint8_t mode = p[CDROM_PARAM_MODE];
      std::uint32_t from = 0;
      std::uint32_t to = 0;
      // Both addresses share one mode. This tests each address by itself; how the range fits the
      // disc is left to the device. The error differs from that of a malformed packet.
      if (!AddressOf(mode, Le32(p + CDROM_PARAM_START), from) || !AddressOf(mode, Le32(p + CDROM_PARAM_END), to))
        return ERROR_DRV_INVALID_PARAMETER;
      return device.Play(from, to);
    }
    case DriveRequest::Stop:
      return device.Stop();
    case DriveRequest::Resume:
      return device.Resume();
    case DriveRequest::DiscInfo: {
      DiscSummary disc;
      const APIRET rc = device.DiscInfo(disc);
      if (rc != NO_ERROR) return rc;
      d[0] = disc.firstTrack;
      d[1] = disc.lastTrack;
      PutLe32(d + 2, RedBookOfFrames(disc.leadOut));
      return NO_ERROR;
    }
    case DriveRequest::TrackInfo: {
      TrackSummary track;
      // For this request the byte at CDROM_PARAM_MODE holds the track number, not an address mode.
      const APIRET rc = device.TrackInfo(p[CDROM_PARAM_MODE], track);
      if (rc != NO_ERROR) return rc;
      PutLe32(d, RedBookOfFrames(track.start));
      // Control goes in the upper four bits and the ADR value in the lower: control 4 gives 0x40 |
      // TRACK_ADR_POSITION. The mask drops stray high bits of control.
      d[4] = static_cast<std::uint8_t>((track.control & 0x0F) << 4 | TRACK_ADR_POSITION);
      return NO_ERROR;
    }
  }
  // Each case returns, so this is reached only for a table entry whose request has no case above.
  return ERROR_DRV_UNKNOWN_COMMAND;
}

}  // namespace host
