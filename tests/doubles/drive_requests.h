// The CD-ROM requests by name: a category and a function of DosDevIOCtl, as
// the OS/2 constants spell them, so that tests never write wire numbers.
#pragma once

#include <string>

#include "os2/os2.h"

struct Request {
  ULONG category;
  ULONG function;
  constexpr bool operator==(const Request&) const = default;
};

namespace request {
inline constexpr Request Eject{IOCTL_CDROMDISK, CDROMDISK_EJECTDISK};
inline constexpr Request DeviceStatus{IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS};
inline constexpr Request SectorSize{IOCTL_CDROMDISK, CDROMDISK_GETSECTORSIZE};
inline constexpr Request HeadLocation{IOCTL_CDROMDISK, CDROMDISK_GETHEADLOC};
inline constexpr Request VolumeSize{IOCTL_CDROMDISK, CDROMDISK_GETVOLUMESIZE};
inline constexpr Request SetChannels{IOCTL_CDROMAUDIO, CDROMAUDIO_SETCHANNELCTRL};
inline constexpr Request Play{IOCTL_CDROMAUDIO, CDROMAUDIO_PLAYAUDIO};
inline constexpr Request Stop{IOCTL_CDROMAUDIO, CDROMAUDIO_STOPAUDIO};
inline constexpr Request Resume{IOCTL_CDROMAUDIO, CDROMAUDIO_RESUMEAUDIO};
inline constexpr Request QueryChannels{IOCTL_CDROMAUDIO, CDROMAUDIO_GETCHANNEL};
inline constexpr Request AudioDisc{IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK};
inline constexpr Request AudioTrack{IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIOTRACK};
}  // namespace request

// The function's constant name, e.g. "CDROMAUDIO_STOPAUDIO"; a request
// without one as its two numbers, "category/function" in hex.
std::string RequestName(Request r);
