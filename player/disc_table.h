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

// Frames of a Red Book address from 00:00:00 (byte 3 is ignored).
std::int32_t FrameCount(RedBookAddress address);
// Asks DriveHandle for the disc and then for its tracks until one is an
// audio track (its control bits do not say data): true once one is found.
// False for a failed disc query (it reads as no tracks), a last track below
// the first, or a disc of data tracks only; a track query that fails counts
// as no audio track. LastDriveResult holds the last request's code. The
// table is not touched.
bool IsAudioDisc();
// Frames from the start of entry 1 to the start of entry i; 0 for an i
// outside the table. Reads the table only.
std::int32_t TrackFrameOffset(int i);
// Stops play and reads the disc in DriveHandle into DiscTable, which is
// cleared first. False when the drive holds no audio disc (or the disc query
// failed): the table then holds only SectorSize and Size, each 0 when its
// query failed. A failed track query does not make the read fail: that
// entry's Start stays 0 and the lengths around it are computed from that
// (they can come out negative). LastDriveResult holds the last request's code.
bool ReadDiscTable();
// The sum of the decimal digits; 0 for n <= 0.
std::int32_t DigitSum(std::int32_t n);
// The CDDB identifier of the first n tracks of the table, from the table
// alone (no request); entries beyond the table are never read.
std::uint32_t CalcCddbId(std::int32_t n);
// Reads the table anew (ReadDiscTable) and gives the identifier as eight
// lowercase hex digits; "00000000" when the read fails, the table then as
// ReadDiscTable leaves it.
std::string CddbIdText();
