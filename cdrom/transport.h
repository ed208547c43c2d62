// Opening and closing the CD-ROM drive as a device, and the two IOCtl entry
// points that carry every drive (0x80) and audio (0x81) request.
#pragma once

#include <bit>
#include <cstdint>

#include "os2/os2.h"

static_assert(std::endian::native == std::endian::little, "the packets are laid out little-endian");

// Return code of the most recent open, close or IOCtl; 0 for success.
extern APIRET LastDriveResult;

inline constexpr std::uint8_t CdSignature[4] = {'C', 'D', '0', '1'};

#pragma pack(push, 1)
struct CdParamPacket {
  std::uint8_t Signature[4];
  std::uint8_t Mode;  // 1 = Red Book addressing; the track number for the track query
  std::uint32_t Start;
  std::uint32_t End;
};
#pragma pack(pop)
static_assert(sizeof(CdParamPacket) == 13);

// The drive handle, or -1 when the open failed.
std::int32_t CdOpenDrive(char letter, bool readOnly);
// The variable becomes -1 when the close succeeded.
void CdCloseDrive(std::int32_t& handle);
APIRET CdDriveIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data, ULONG dataLength);
APIRET CdAudioIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data, ULONG dataLength);
