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

// Every command sends one request on the handle, and LastDriveResult holds
// its return code afterwards: that code is the only sign of a failure. The
// data packet of a query is cleared before the call, so a query that fails
// without answering (an unknown handle, no disc, a driver error) reads as
// zeros; only the channel query keeps its record instead.

// Opens the tray or ejects the disc. Nothing is read back.
void CdEjectDisc(std::int32_t handle);
// The device status word (CDSTATUS_* bits); 0 after a failure, so test
// LastDriveResult before reading "no disc" or "not playing" into it.
std::uint32_t CdDeviceStatus(std::int32_t handle);
// Bytes per sector; 0 after a failure.
std::uint16_t CdQuerySectorSize(std::int32_t handle);
// The head's Red Book address; always written, 0 after a failure.
void CdQueryHeadLocation(std::int32_t handle, RedBookAddress& location);
// The disc's size in sectors; 0 after a failure.
std::uint32_t CdQueryVolumeSize(std::int32_t handle);
// Routes and sets the volume of the four output channels. Nothing is read
// back; after a failure the channel query tells what the drive has.
void CdSetAudioChannels(std::int32_t handle, CdAudioChannels channels);
// Plays from start up to end (Red Book). Nothing is read back; whether the
// drive plays after a failure shows only in its next device status.
void CdPlayAudio(std::int32_t handle, RedBookAddress start, RedBookAddress end);
// Stops play (a drive keeps the position for a resume; a second stop ends
// the play). Nothing is read back.
void CdStopAudio(std::int32_t handle);
// Resumes play from where a stop left it. Nothing is read back.
void CdResumeAudio(std::int32_t handle);
// The four channels' routing and volume. A failed query leaves the record as
// it was (it is not cleared), so a caller's last good settings survive it.
void CdQueryAudioChannels(std::int32_t handle, CdAudioChannels& channels);
// The disc's first and last track and its lead-out. Cleared first: after a
// failure FirstTrack = LastTrack = 0 and LeadOut 0, which reads as no disc.
void CdQueryAudioDisc(std::int32_t handle, CdAudioDiscInfo& info);
// The start and control byte of the given track. Cleared first: after a
// failure (also for a track the disc does not have) Start 0 and Control 0.
void CdQueryAudioTrack(std::int32_t handle, std::uint8_t track, CdAudioTrackInfo& info);
