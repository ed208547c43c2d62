// The player's model of the disc in the drive and its CDDB disc identifier.
#pragma once

#include <cstdint>
#include <string>

#include "cdrom/commands.h"

struct TrackEntry {
  RedBookAddress Start;
  std::int32_t StartMin;
  std::int32_t StartSec;
  std::int32_t LenMin;
  std::int32_t LenSec;
  std::int32_t EndMin;
  std::int32_t EndSec;
};

// Entries 1..101 are used (entry 0 is never written); entry NumTracks + 1
// holds the lead-out in Start.
inline constexpr int kTrackEntries = 101;
inline constexpr int kMaxTracks = kTrackEntries - 1;

struct DiscTableRecord {
  std::int32_t NumTracks;
  std::int32_t SectorSize;
  std::int32_t Size;
  RedBookAddress LeadOut;
  TrackEntry Tracks[kTrackEntries + 1];
};

extern DiscTableRecord DiscTable;

std::int32_t FrameCount(RedBookAddress address);
bool IsAudioDisc();
std::int32_t TrackFrameOffset(int i);
bool ReadDiscTable();
std::int32_t DigitSum(std::int32_t n);
std::uint32_t CalcCddbId(std::int32_t n);
std::string CddbIdText();
