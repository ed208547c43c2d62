// The twelve CD-ROM requests by name, with their category and function and
// the packet lengths a request must carry.
#pragma once

#include <cstddef>

#include "os2/os2.h"

namespace host {

enum class DriveRequest {
  Eject,
  Status,
  SectorSize,
  HeadLocation,
  VolumeSize,
  SetChannels,
  Play,
  Stop,
  Resume,
  QueryChannels,
  DiscInfo,
  TrackInfo,
};

struct RequestInfo {
  DriveRequest request;
  const char* name;
  ULONG category;
  ULONG function;
  ULONG minParams;  // bytes of parameter packet, the signature included
  ULONG minData;    // bytes of data packet
};

inline constexpr RequestInfo kRequests[] = {
    {DriveRequest::Eject, "eject", IOCTL_CDROMDISK, CDROMDISK_EJECTDISK, 4, 0},
    {DriveRequest::Status, "status", IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS, 4, 4},
    {DriveRequest::SectorSize, "sector-size", IOCTL_CDROMDISK, CDROMDISK_GETSECTORSIZE, 4, 2},
    {DriveRequest::HeadLocation, "head-location", IOCTL_CDROMDISK, CDROMDISK_GETHEADLOC, CDROM_PARAM_MODE + 1, 4},
    {DriveRequest::VolumeSize, "volume-size", IOCTL_CDROMDISK, CDROMDISK_GETVOLUMESIZE, 4, 4},
    {DriveRequest::SetChannels, "set-channels", IOCTL_CDROMAUDIO, CDROMAUDIO_SETCHANNELCTRL, 4, 8},
    {DriveRequest::Play, "play", IOCTL_CDROMAUDIO, CDROMAUDIO_PLAYAUDIO, CDROM_PARAM_SIZE, 0},
    {DriveRequest::Stop, "stop", IOCTL_CDROMAUDIO, CDROMAUDIO_STOPAUDIO, 4, 0},
    {DriveRequest::Resume, "resume", IOCTL_CDROMAUDIO, CDROMAUDIO_RESUMEAUDIO, 4, 0},
    {DriveRequest::QueryChannels, "query-channels", IOCTL_CDROMAUDIO, CDROMAUDIO_GETCHANNEL, 4, 8},
    {DriveRequest::DiscInfo, "disc-info", IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, 4, 6},
    {DriveRequest::TrackInfo, "track-info", IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIOTRACK, CDROM_PARAM_MODE + 1, 5},
};

inline constexpr const RequestInfo& InfoOf(DriveRequest request) {
  return kRequests[static_cast<std::size_t>(request)];
}

// The request a category and function name, nullptr for none of the twelve.
inline constexpr const RequestInfo* FindRequest(ULONG category, ULONG function) {
  for (const RequestInfo& info : kRequests)
    if (info.category == category && info.function == function) return &info;
  return nullptr;
}

}  // namespace host
