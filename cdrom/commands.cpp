/*
 * Turns each drive request into a typed function: it builds a signed parameter packet, sends it
 * through CdAudioIOCtl or CdDriveIOCtl, and unpacks the reply, whose numbers are little-endian. No
 * function returns an error code; CdQueryAudioChannels takes the outcome from the global
 * LastDriveResult.
 */
#include "cdrom/commands.h"

#include <cstring>

#include "cdrom/transport.h"
#include "os2/little_endian.h"

namespace {

// Starts from all zeros, so a field that a request does not set goes out as 0.
CdParamPacket Packet() {
  CdParamPacket packet{};
  std::memcpy(packet.Signature, CDROM_SIGNATURE, sizeof packet.Signature);
  return packet;
}

// A request whose parameters are the signature alone; its data packet is
// cleared before the call.
void Simple(bool audio, ULONG function, std::int32_t handle, std::uint8_t (&data)[8]) {
  // The data parameter is a reference to an array so that sizeof gives 8; a plain pointer would
  // give the pointer's size.
  CdParamPacket packet = Packet();
  std::memset(data, 0, sizeof data);
  if (audio)
    CdAudioIOCtl(handle, function, &packet, sizeof packet, data, sizeof data);
  else
    CdDriveIOCtl(handle, function, &packet, sizeof packet, data, sizeof data);
}

}  // namespace

void CdEjectDisc(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(false, CDROMDISK_EJECTDISK, handle, data);
}

std::uint32_t CdDeviceStatus(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(false, CDROMDISK_DEVICESTATUS, handle, data);
  // The reply was cleared beforehand, so a request that wrote nothing reads as 0.
  return Le32(data);
}

std::uint16_t CdQuerySectorSize(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(false, CDROMDISK_GETSECTORSIZE, handle, data);
  return Le16(data);
}

void CdQueryHeadLocation(std::int32_t handle, RedBookAddress& location) {
  CdParamPacket packet = Packet();
  // Simple cannot serve here, since the packet must also name the address format.
  packet.Mode = CDROM_ADDRESS_REDBOOK;
  std::uint8_t data[8] = {};
  CdDriveIOCtl(handle, CDROMDISK_GETHEADLOC, &packet, sizeof packet, data, sizeof data);
  location = Le32(data);
}

std::uint32_t CdQueryVolumeSize(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(false, CDROMDISK_GETVOLUMESIZE, handle, data);
  return Le32(data);
}

void CdSetAudioChannels(std::int32_t handle, CdAudioChannels channels) {
  CdParamPacket packet = Packet();
  std::uint8_t data[8];
  // Input and volume alternate: channel 1 takes bytes 2 and 3. The loop fills all eight bytes, so
  // no clearing is needed.
  for (int i = 0; i < 4; ++i) {
    data[2 * i] = channels.Input[i];
    data[2 * i + 1] = channels.Volume[i];
  }
  CdAudioIOCtl(handle, CDROMAUDIO_SETCHANNELCTRL, &packet, sizeof packet, data, sizeof data);
}

void CdPlayAudio(std::int32_t handle, RedBookAddress start, RedBookAddress end) {
  CdParamPacket packet = Packet();
  packet.Mode = CDROM_ADDRESS_REDBOOK;
  packet.Start = start;
  packet.End = end;
  std::uint8_t data[8] = {};
  CdAudioIOCtl(handle, CDROMAUDIO_PLAYAUDIO, &packet, sizeof packet, data, sizeof data);
}

void CdStopAudio(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(true, CDROMAUDIO_STOPAUDIO, handle, data);
}

void CdResumeAudio(std::int32_t handle) {
  std::uint8_t data[8];
  Simple(true, CDROMAUDIO_RESUMEAUDIO, handle, data);
}

void CdQueryAudioChannels(std::int32_t handle, CdAudioChannels& channels) {
  std::uint8_t data[8];
  Simple(true, CDROMAUDIO_GETCHANNEL, handle, data);
  // After a failure the caller's settings stay untouched instead of turning into zeros, which
  // would read as volume 0.
  if (LastDriveResult != 0) return;
  for (int i = 0; i < 4; ++i) {
    channels.Input[i] = data[2 * i];
    channels.Volume[i] = data[2 * i + 1];
  }
}

void CdQueryAudioDisc(std::int32_t handle, CdAudioDiscInfo& info) {
  CdParamPacket packet = Packet();
  std::memset(&info, 0, sizeof info);
  CdAudioIOCtl(handle, CDROMAUDIO_GETAUDIODISK, &packet, sizeof packet, &info, sizeof info);
}

void CdQueryAudioTrack(std::int32_t handle, std::uint8_t track, CdAudioTrackInfo& info) {
  CdParamPacket packet = Packet();
  // For this request Mode carries the track number, not an address format.
  packet.Mode = track;
  std::memset(&info, 0, sizeof info);
  CdAudioIOCtl(handle, CDROMAUDIO_GETAUDIOTRACK, &packet, sizeof packet, &info, sizeof info);
}
