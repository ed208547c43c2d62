// The twelve drive and audio requests, one operation each.
#pragma once

#include <cstdint>

// Disc position: byte 0 frame (0-74), byte 1 second, byte 2 minute, byte 3 zero.
using RedBookAddress = std::uint32_t;

struct CdAudioChannels {
  std::uint8_t Input[4];   // input channel routed to output channel i
  std::uint8_t Volume[4];  // volume of output channel i, 0-255
};

#pragma pack(push, 1)
struct CdAudioDiscInfo {
  std::uint8_t FirstTrack;
  std::uint8_t LastTrack;
  RedBookAddress LeadOut;
};
struct CdAudioTrackInfo {
  RedBookAddress Start;
  std::uint8_t Control;
};
#pragma pack(pop)
static_assert(sizeof(CdAudioDiscInfo) == 6);
static_assert(sizeof(CdAudioTrackInfo) == 5);

void CdEjectDisc(std::int32_t handle);
std::uint32_t CdDeviceStatus(std::int32_t handle);
std::uint16_t CdQuerySectorSize(std::int32_t handle);
void CdQueryHeadLocation(std::int32_t handle, RedBookAddress& location);
std::uint32_t CdQueryVolumeSize(std::int32_t handle);
void CdSetAudioChannels(std::int32_t handle, CdAudioChannels channels);
void CdPlayAudio(std::int32_t handle, RedBookAddress start, RedBookAddress end);
void CdStopAudio(std::int32_t handle);
void CdResumeAudio(std::int32_t handle);
void CdQueryAudioChannels(std::int32_t handle, CdAudioChannels& channels);
void CdQueryAudioDisc(std::int32_t handle, CdAudioDiscInfo& info);
void CdQueryAudioTrack(std::int32_t handle, std::uint8_t track, CdAudioTrackInfo& info);
