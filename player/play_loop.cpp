#include "player/play_loop.h"

#include <cstdint>
#include <string>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "os2/os2.h"
#include "os2/red_book.h"
#include "os2/scan_codes.h"
#include "player/disc_table.h"
#include "player/disc_wait.h"
#include "player/drive_in_use.h"
#include "player/number_text.h"
#include "player/shown_lines.h"
#include "screen/console.h"
#include "screen/helpers.h"

namespace {

constexpr int kNoDigit = -1;

// While every track fails to play, the loop waits this long for a key
// between two tries of the current track, looking for one this often.
constexpr int kRetryPolls = 50;
constexpr ULONG kRetryPollMs = 20;

// What the loop knows of the plays it started on the disc in the drive.
struct PlayWatch {
  // Plays that ended without the drive ever reporting play, in a row.
  int FailedPlays = 0;
  // A play was started and has not yet been seen ending.
  bool Started = false;
  // The drive reported play since the last start.
  bool Seen = false;
};

// The loop's whole state; a new loop starts from the defaults.
struct LoopState {
  std::int32_t CurrentTrack = 1;
  std::int32_t PlayVolume = 100;
  bool Paused = false;
  int PendingDigit = kNoDigit;
  CdAudioChannels ChannelSettings{};
  PlayWatch Watch;
};

LoopState Loop;

enum class Then { Restart, Continue, Quit };

struct Key {
  bool extended;
  std::uint8_t code;  // the character, or the scan code of an extended key
};

std::int32_t Minute(RedBookAddress a) { return static_cast<std::int32_t>(RedBookMinute(a)); }
std::int32_t Second(RedBookAddress a) { return static_cast<std::int32_t>(RedBookSecond(a)); }
// Whole seconds of an address; its frames are dropped.
std::int32_t Seconds(RedBookAddress a) { return Minute(a) * 60 + Second(a); }

RedBookAddress TrackStart(std::int32_t track) { return DiscTable.Tracks[track].Start; }

// The drive has reported play: the current play has been seen, and the run
// of plays that failed is over.
void RecordPlaySeen() {
  Loop.Watch.Seen = true;
  Loop.Watch.FailedPlays = 0;
}

// A disc has come in (or been read anew): nothing is known of its plays yet.
void NewDisc() { Loop.Watch = PlayWatch{}; }

void StartPlay() {
  CdPlayAudio(DriveHandle, TrackStart(Loop.CurrentTrack), TrackStart(Loop.CurrentTrack + 1));
  Loop.Watch.Started = true;
  Loop.Watch.Seen = false;
  ShowLine(1, 3, "Track num : " + PaddedNumber(Loop.CurrentTrack, 2) + "/" + PaddedNumber(DiscTable.NumTracks, 2),
           0x1F);
}

// Reads the disc into the table anew and draws its identifier line.
void RereadIdentifier() { ShowLine(1, 1, "CddbId    : " + CddbIdText(), 0x1E); }

// Throws away the keys typed while a command ran, all but the end key:
// Alt-X among them is kept, so that a press is never lost to a track change,
// a seek or a drive that takes its time. True when it was among them.
bool DropTypeAhead() {
  bool endKey = false;
  while (KeyWaiting()) {
    if (ReadKeyCode() == 0 && ReadKeyCode() == SCAN_ALT_X) endKey = true;
  }
  return endKey;
}

void RefreshStatus() {
  RedBookAddress position = 0;
  CdQueryHeadLocation(DriveHandle, position);
  if (position == 0) ConsoleWrite("\a");
  const std::int32_t minute = Minute(position);
  const std::int32_t second = Second(position);
  ShowLine(25, 3, "Total time: " + PaddedNumber(minute, 2) + ":" + PaddedNumber(second, 2), 0x1F);
  const std::int32_t elapsed = (minute * 60 + second) - Seconds(TrackStart(Loop.CurrentTrack));
  const std::int32_t minutes = elapsed / 60;
  const std::int32_t seconds = elapsed - minutes * 60;
  ShowLine(25, 4, "Track time: " + PaddedNumber(minutes, 2) + ":" + PaddedNumber(seconds, 2), 0x1F);
  ShowLine(1, 4, "Volume    : " + PaddedNumber(Loop.PlayVolume, 3), 0x1F);
  CdQueryAudioChannels(DriveHandle, Loop.ChannelSettings);
  if (Loop.ChannelSettings.Volume[0] != Loop.PlayVolume) {
    for (std::uint8_t& volume : Loop.ChannelSettings.Volume) volume = static_cast<std::uint8_t>(Loop.PlayVolume);
    CdSetAudioChannels(DriveHandle, Loop.ChannelSettings);
  }
  for (int i = 0; i < 15 && !KeyWaiting(); ++i) DosSleep(2);
}

Key ReadKey() {
  std::uint8_t code = ReadKeyCode();
  if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 'a' + 'A');
  if (code == 0) return Key{true, ReadKeyCode()};
  return Key{false, code};
}

Then NextTrack() {
  Loop.CurrentTrack = Loop.CurrentTrack + 1 > DiscTable.NumTracks ? 1 : Loop.CurrentTrack + 1;
  return Then::Restart;
}

Then PreviousTrack() {
  Loop.CurrentTrack = Loop.CurrentTrack - 1 < 1 ? DiscTable.NumTracks : Loop.CurrentTrack - 1;
  return Then::Restart;
}

// Plays from target to the next track's start; a target before the current
// track's start, or past the next one's, plays the current track from its
// start. CurrentTrack and the track line stay as they are.
Then PlayWithinTrack(std::int32_t target) {
  const auto start = static_cast<std::int32_t>(TrackStart(Loop.CurrentTrack));
  const auto next = static_cast<std::int32_t>(TrackStart(Loop.CurrentTrack + 1));
  if (target < start) target = start;
  if (target > next) target = start;
  CdStopAudio(DriveHandle);
  CdPlayAudio(DriveHandle, static_cast<RedBookAddress>(target), static_cast<RedBookAddress>(next));
  return Then::Continue;
}

Then Seek(int delta) {
  RedBookAddress position = 0;
  CdQueryHeadLocation(DriveHandle, position);
  const std::int32_t t = Seconds(position) + delta;
  // A time before the disc's start lies below every track.
  std::int32_t target = static_cast<std::int32_t>(TrackStart(Loop.CurrentTrack));
  if (t >= 0) {
    const std::int32_t minute = t / 60;
    const std::int32_t second = t - minute * 60;
    target =
        static_cast<std::int32_t>(RedBook(static_cast<std::uint32_t>(minute), static_cast<std::uint32_t>(second), 0));
  }
  return PlayWithinTrack(target);
}

// One number of the address that follows the seek-to key.
std::uint8_t ReadNumberCode() {
  const std::uint8_t code = ReadKeyCode();
  return code != 0 ? code : ReadKeyCode();
}

// Plays from the address the seek-to key brings, within the current track
// as a seek would; an address no drive takes is ignored.
Then SeekTo() {
  const std::uint8_t minute = ReadNumberCode();
  const std::uint8_t second = ReadNumberCode();
  const std::uint8_t frame = ReadNumberCode();
  const RedBookAddress target = RedBook(minute, second, frame);
  if (!IsValidRedBook(target)) return Then::Continue;
  return PlayWithinTrack(static_cast<std::int32_t>(target));
}

// An extension of the status block: while Paused is set, "Paused" stands in
// its cells at window column 49 of row 3, which the block's own lines leave
// empty; they are blank again once it is cleared.
constexpr std::uint8_t kPauseColumn = 49;
constexpr std::uint8_t kPauseRow = 3;

void DrawPauseMark() { ShowLine(kPauseColumn, kPauseRow, Loop.Paused ? "Paused" : "      ", 0x1F); }

Then PauseOrResume() {
  if (!Loop.Paused) {
    CdStopAudio(DriveHandle);
    Loop.Paused = true;
  } else {
    CdResumeAudio(DriveHandle);
    Loop.Paused = false;
  }
  DrawPauseMark();
  return Then::Continue;
}

Then Digit(int digit) {
  if (Loop.PendingDigit == kNoDigit) {
    Loop.PendingDigit = digit;
    return Then::Continue;
  }
  const int n = Loop.PendingDigit * 10 + digit;
  Loop.PendingDigit = kNoDigit;
  if (n < 1 || n > DiscTable.NumTracks) return Then::Continue;
  Loop.CurrentTrack = n;
  return Then::Restart;
}

// Back to the title box and the disc wait, with the drive given back first.
// A pause outlasts the wait (Paused is left as it was): its mark is drawn
// again in the new box.
bool AwaitDisc() {
  CdCloseDrive(DriveHandle);
  const bool found = WaitForDiscInNewBox() > 0;
  NewDisc();
  if (found && Loop.Paused) DrawPauseMark();
  return found;
}

Then Eject() {
  CdStopAudio(DriveHandle);
  CdEjectDisc(DriveHandle);
  if (!AwaitDisc()) return Then::Quit;
  // A new disc whose table came back empty is never played: the restart
  // takes it back to the wait, as for a disc taken out.
  return DiscTable.NumTracks < 1 ? Then::Restart : Then::Continue;
}

Then Reread() {
  CdStopAudio(DriveHandle);
  CdCloseDrive(DriveHandle);
  DriveHandle = CdOpenDrive(DriveLetter, true);
  RereadIdentifier();
  NewDisc();
  Loop.CurrentTrack = 1;
  return Then::Restart;
}

Then Act(const Key& key) {
  if (key.extended) {
    switch (key.code) {
      case SCAN_RIGHT:
        return NextTrack();
      case SCAN_LEFT:
        return PreviousTrack();
      case SCAN_UP:
        Loop.PlayVolume = Loop.PlayVolume + 5 > 255 ? 0 : Loop.PlayVolume + 5;
        return Then::Continue;
      case SCAN_DOWN:
        Loop.PlayVolume = Loop.PlayVolume - 5 < 0 ? 255 : Loop.PlayVolume - 5;
        return Then::Continue;
      case SCAN_ALT_RIGHT:
        return Seek(15);
      case SCAN_ALT_LEFT:
        return Seek(-15);
      case SCAN_SEEK_TO:
        return SeekTo();
      case SCAN_SCREEN_RESIZED:
        RedrawAtScreenSize();
        return Then::Continue;
      case SCAN_ALT_X:
        return Then::Quit;
      default:
        return Then::Continue;
    }
  }
  if (key.code == ' ') return AltKeyDown() ? Then::Continue : PauseOrResume();
  // An extension: the seeks' second keys, characters that reach the program
  // wherever Alt-Left and Alt-Right do not (the Linux console switches
  // consoles with them).
  if (key.code == ',' || key.code == '<') return Seek(-15);
  if (key.code == '.' || key.code == '>') return Seek(15);
  if (key.code >= '0' && key.code <= '9') return Digit(key.code - '0');
  if (key.code == 'E') return Eject();
  if (key.code == 'R') return Reread();
  return Then::Continue;
}

// Every track of the disc failed to play in a row: wait for a key instead of
// going round the disc again. When none comes, read the disc anew (a table
// read while the drive failed some answers can hold nothing playable) and try
// the current track once more.
Then WaitAfterFailedPlays() {
  for (int i = 0; i <= kRetryPolls; ++i) {
    if (KeyWaiting()) return Act(ReadKey());
    if (i < kRetryPolls) DosSleep(kRetryPollMs);
  }
  RereadIdentifier();
  if (Loop.CurrentTrack > DiscTable.NumTracks) Loop.CurrentTrack = 1;
  return Then::Restart;
}

// Whether the drive answers the disc query with another disc than the one
// in the table (another number of tracks or another lead-out). A query that
// fails tells nothing: the disc counts as the same.
bool AnotherDiscInDrive() {
  CdAudioDiscInfo info;
  CdQueryAudioDisc(DriveHandle, info);
  if (LastDriveResult != 0) return false;
  const std::int32_t tracks = static_cast<std::int32_t>(info.LastTrack) - info.FirstTrack + 1;
  return tracks != DiscTable.NumTracks || info.LeadOut != DiscTable.LeadOut;
}

// Play has ended or the disc has gone (nothing plays and nothing is paused).
Then PlayStopped() {
  const std::uint32_t status = CdDeviceStatus(DriveHandle);
  Loop.PendingDigit = kNoDigit;
  if ((status & CDSTATUS_NO_DISC) != 0) {
    DosSleep(32);
    if (!AwaitDisc()) return Then::Quit;
    Loop.CurrentTrack = Loop.CurrentTrack - 1;
    return NextTrack();
  }
  // Another disc than the table's (swapped while paused, or between two
  // polls) is a new disc: read it and play it from track 1, with nothing
  // counted against it of the plays that failed before it came.
  if (AnotherDiscInDrive()) {
    RereadIdentifier();
    DrawPlaytime();
    NewDisc();
    Loop.CurrentTrack = 1;
    return Then::Restart;
  }
  if (Loop.Watch.Started && !Loop.Watch.Seen) ++Loop.Watch.FailedPlays;
  Loop.Watch.Started = false;
  if (Loop.Watch.FailedPlays >= DiscTable.NumTracks) return WaitAfterFailedPlays();
  return NextTrack();
}

void StopBeforeQuit() {
  CdStopAudio(DriveHandle);
  CdStopAudio(DriveHandle);
}

}  // namespace

bool IsPlaying() {
  const std::uint32_t status = CdDeviceStatus(DriveHandle);
  return LastDriveResult == 0 && (status & CDSTATUS_PLAYING) != 0;
}

void PlayControlLoop() {
  Loop = LoopState{};
  CdQueryAudioChannels(DriveHandle, Loop.ChannelSettings);

  bool start = true;
  for (;;) {
    // A table without tracks (no audio disc after R, a new disc after E that
    // could not be read, or a disc gone before it could be read) is never
    // played: wait for an audio disc as for one taken out.
    if (start && DiscTable.NumTracks < 1) {
      if (!AwaitDisc()) return StopBeforeQuit();
      Loop.CurrentTrack = 1;
      continue;
    }
    if (start) StartPlay();
    start = false;
    if (DropTypeAhead()) return StopBeforeQuit();
    while (!KeyWaiting() && !Loop.Paused && IsPlaying()) {
      RecordPlaySeen();
      RefreshStatus();
    }
    const bool playing = IsPlaying();
    if (playing) RecordPlaySeen();

    Then then = Then::Continue;
    if (playing || Loop.Paused) {
      // A key is read only when one is waiting (or while paused, where the
      // wait for it is the pause): a drive that answered the poll's status
      // query with an error and the next one without must not leave the loop
      // stuck in a key read while the track plays on unwatched.
      if (Loop.Paused || KeyWaiting()) then = Act(ReadKey());
    } else {
      then = PlayStopped();
    }
    switch (then) {
      case Then::Restart:
        CdStopAudio(DriveHandle);
        start = true;
        break;
      case Then::Continue:
        break;
      case Then::Quit:
        return StopBeforeQuit();
    }
  }
}
