/*
 * Turns a request into readable text for test messages by searching a fixed table. Category and
 * function must both match, since a function number has its meaning only within its category.
 */
#include "tests/doubles/drive_requests.h"

#include <cstdio>

namespace {

struct Named {
  Request request;
  const char* name;
};

constexpr Named kNames[] = {
    {request::Eject, "CDROMDISK_EJECTDISK"},          {request::DeviceStatus, "CDROMDISK_DEVICESTATUS"},
    {request::SectorSize, "CDROMDISK_GETSECTORSIZE"}, {request::HeadLocation, "CDROMDISK_GETHEADLOC"},
    {request::VolumeSize, "CDROMDISK_GETVOLUMESIZE"}, {request::SetChannels, "CDROMAUDIO_SETCHANNELCTRL"},
    {request::Play, "CDROMAUDIO_PLAYAUDIO"},          {request::Stop, "CDROMAUDIO_STOPAUDIO"},
    {request::Resume, "CDROMAUDIO_RESUMEAUDIO"},      {request::QueryChannels, "CDROMAUDIO_GETCHANNEL"},
    {request::AudioDisc, "CDROMAUDIO_GETAUDIODISK"},  {request::AudioTrack, "CDROMAUDIO_GETAUDIOTRACK"},
};

}  // namespace

std::string RequestName(Request r) {
  for (const Named& n : kNames)
    if (n.request == r) return n.name;
  // Two numbers of up to eight hex digits, the slash and the end mark need 18 bytes. Category 8
  // with function 5 gives "08/05".
  char text[24];
  std::snprintf(text, sizeof text, "%02x/%02x", static_cast<unsigned>(r.category), static_cast<unsigned>(r.function));
  return text;
}
