// Opening and closing the CD-ROM drive as a device, and the two IOCtl entry
// points that carry every drive (0x80) and audio (0x81) request.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "os2/os2.h"

static_assert(std::endian::native == std::endian::little, "the packets are laid out little-endian");

// Return code of the most recent open, close or IOCtl; 0 for success.
extern APIRET LastDriveResult;

// The parameter packet of every request, laid out as the device driver
// reads it (the CDROM_* constants of os2/os2.h).
#pragma pack(push, 1)
struct CdParamPacket {
  std::uint8_t Signature[4];
  std::uint8_t Mode;  // CDROM_ADDRESS_REDBOOK; the track number for the track query
  std::uint32_t Start;
  std::uint32_t End;
};
#pragma pack(pop)
static_assert(sizeof(CdParamPacket) == CDROM_PARAM_SIZE);
static_assert(sizeof(CdParamPacket::Signature) == sizeof CDROM_SIGNATURE);
static_assert(offsetof(CdParamPacket, Mode) == CDROM_PARAM_MODE);
static_assert(offsetof(CdParamPacket, Start) == CDROM_PARAM_START);
static_assert(offsetof(CdParamPacket, End) == CDROM_PARAM_END);

// The drive handle, or -1 when the open failed (LastDriveResult holds why).
std::int32_t CdOpenDrive(char letter, bool readOnly);
// The variable becomes -1 when the close succeeded; a failed close leaves it
// as it was.
void CdCloseDrive(std::int32_t& handle);
// One request of the drive (IOCTL_CDROMDISK) or audio (IOCTL_CDROMAUDIO)
// category; its return code, also kept in LastDriveResult. The packets are
// passed as they are: what a failure leaves in the data packet is the
// driver's (nothing, for an unknown handle).
APIRET CdDriveIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data, ULONG dataLength);
APIRET CdAudioIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data, ULONG dataLength);
