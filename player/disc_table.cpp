#include "player/disc_table.h"

#include <algorithm>
#include <cstdio>

#include "cdrom/transport.h"
#include "os2/cddb_id.h"
#include "os2/os2.h"
#include "os2/red_book.h"
#include "player/drive_in_use.h"

DiscTableRecord DiscTable{};

namespace {

// Signed, so that lengths computed from a table with holes stay the
// differences they are.
std::int32_t SecondsOf(std::int32_t frames) { return frames / static_cast<std::int32_t>(FRAMES_PER_SECOND); }

std::int32_t Minute(RedBookAddress a) { return static_cast<std::int32_t>(RedBookMinute(a)); }
std::int32_t Second(RedBookAddress a) { return static_cast<std::int32_t>(RedBookSecond(a)); }

void SetLength(TrackEntry& entry, std::int32_t seconds) {
  entry.LenMin = seconds / 60;
  entry.LenSec = seconds - (seconds / 60) * 60;
}

}  // namespace

std::int32_t FrameCount(RedBookAddress address) { return static_cast<std::int32_t>(FramesOfRedBook(address)); }

bool IsAudioDisc() {
  CdAudioDiscInfo info;
  CdQueryAudioDisc(DriveHandle, info);
  // No tracks (a failed query reads as 0 and 0), or a last track below the
  // first, leaves no track to read: no audio disc.
  if (info.FirstTrack < 1 || info.LastTrack < info.FirstTrack) return false;
  // One audio track is enough, a CD single as much as an album; a disc of
  // data tracks only is no audio disc. The control nibble is the high four
  // bits of the byte the drive answers (a data track answers 0x41).
  for (int t = info.FirstTrack; t <= info.LastTrack; ++t) {
    CdAudioTrackInfo track;
    CdQueryAudioTrack(DriveHandle, static_cast<std::uint8_t>(t), track);
    if (LastDriveResult == NO_ERROR && ((track.Control >> 4) & TRACK_CONTROL_DATA) == 0) return true;
  }
  return false;
}

std::int32_t TrackFrameOffset(int i) {
  if (i < 1 || i > kTrackEntries) return 0;
  return FrameCount(DiscTable.Tracks[i].Start) - FrameCount(DiscTable.Tracks[1].Start);
}

// The table holds the disc's tracks in entries 1..NumTracks in the drive's
// order, whatever number the drive gives its first track: each query asks
// for the drive's own track number. A disc that numbers its tracks from 1
// (every pressed audio disc) is thus indexed by track number. Tracks that do
// not fit before the lead-out entry are left out, and a disc whose last
// track lies below its first has no tracks to read.
bool ReadDiscTable() {
  DiscTable = DiscTableRecord{};
  CdStopAudio(DriveHandle);
  DiscTable.SectorSize = CdQuerySectorSize(DriveHandle);
  // Wide enough for any disc (a DVD overflows 32 bits); kept as its low 32 bits.
  const std::int64_t bytes = static_cast<std::int64_t>(CdQueryVolumeSize(DriveHandle)) * DiscTable.SectorSize;
  DiscTable.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes));
  if (!IsAudioDisc()) return false;

  CdAudioDiscInfo info;
  CdQueryAudioDisc(DriveHandle, info);
  const int count = std::min<int>(info.LastTrack - info.FirstTrack + 1, kMaxTracks);
  if (count < 1) return false;
  DiscTable.LeadOut = info.LeadOut;
  DiscTable.NumTracks = count;

  for (int i = 1; i <= count; ++i) {
    CdAudioTrackInfo track;
    CdQueryAudioTrack(DriveHandle, static_cast<std::uint8_t>(info.FirstTrack + i - 1), track);
    TrackEntry& entry = DiscTable.Tracks[i];
    entry.Start = track.Start;
    entry.StartMin = Minute(track.Start);
    entry.StartSec = Second(track.Start);
    if (i > 1) {
      TrackEntry& previous = DiscTable.Tracks[i - 1];
      SetLength(previous, SecondsOf(TrackFrameOffset(i) - TrackFrameOffset(i - 1)));
      previous.EndMin = entry.StartMin;
      previous.EndSec = entry.StartSec;
    }
  }
  TrackEntry& last = DiscTable.Tracks[count];
  last.EndMin = Minute(DiscTable.LeadOut);
  last.EndSec = Second(DiscTable.LeadOut);
  DiscTable.Tracks[count + 1].Start = DiscTable.LeadOut;
  SetLength(last, SecondsOf(TrackFrameOffset(count + 1) - TrackFrameOffset(count)));
  return true;
}

std::int32_t DigitSum(std::int32_t n) { return CddbDigitSum(n); }

std::uint32_t CalcCddbId(std::int32_t n) {
  // Only entries of the table are read, whatever n says.
  const int last = std::clamp<std::int32_t>(n, 0, kMaxTracks);
  std::int32_t sum = 0;
  for (int i = 1; i <= last + 1; ++i) sum += DigitSum(DiscTable.Tracks[i].StartMin * 60 + DiscTable.Tracks[i].StartSec);
  const TrackEntry& first = DiscTable.Tracks[1];
  const TrackEntry& final = DiscTable.Tracks[last];
  const std::int32_t t = (final.EndMin * 60 + final.EndSec) - (first.StartMin * 60 + first.StartSec);
  return CddbDiscId(sum, t, n);
}

std::string CddbIdText() {
  if (!ReadDiscTable()) return "00000000";
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(CalcCddbId(DiscTable.NumTracks)));
  return text;
}
