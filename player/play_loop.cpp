#include "player/play_loop.h"

#include <cstdint>
#include <string>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "os2/os2.h"
#include "player/disc_table.h"
#include "player/disc_wait.h"
#include "player/number_text.h"
#include "player/program.h"
#include "screen/console.h"
#include "screen/helpers.h"

namespace {

constexpr std::uint32_t kStatusNoDisc = 0x800;
constexpr std::uint32_t kStatusPlaying = 0x1000;

constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanAltRight = 0x9D;
constexpr std::uint8_t kScanAltLeft = 0x9B;
constexpr std::uint8_t kScanAltX = 0x2D;
constexpr int kNoDigit = -1;

// While every track fails to play, the loop waits this long for a key
// between two tries of the current track, looking for one this often.
constexpr int kRetryPolls = 50;
constexpr ULONG kRetryPollMs = 20;

std::int32_t CurrentTrack = 1;
std::int32_t PlayVolume = 100;
bool Paused = false;
int PendingDigit = kNoDigit;
CdAudioChannels ChannelSettings{};

// Plays that ended without the drive ever reporting play, in a row.
int FailedPlays = 0;
// A play was started and has not yet been seen ending.
bool PlayStarted = false;
// The drive reported play since the last start.
bool PlaySeen = false;

enum class Then { Restart, Continue, Quit };

struct Key {
  bool extended;
  std::uint8_t code;  // the character, or the scan code of an extended key
};

std::int32_t Seconds(RedBookAddress a) {
  return static_cast<std::int32_t>((a & 0xFF0000) >> 16) * 60 + static_cast<std::int32_t>((a & 0xFF00) >> 8);
}

RedBookAddress TrackStart(std::int32_t track) { return DiscTable.Tracks[track].Start; }

bool Playing() {
  const bool playing = IsPlaying();
  if (playing) {
    PlaySeen = true;
    FailedPlays = 0;
  }
  return playing;
}

void NewDisc() {
  FailedPlays = 0;
  PlayStarted = false;
}

void StartPlay() {
  CdPlayAudio(DriveHandle, TrackStart(CurrentTrack), TrackStart(CurrentTrack + 1));
  PlayStarted = true;
  PlaySeen = false;
  WriteStrAt(1, 3, "Track num : " + PaddedNumber(CurrentTrack, 2) + "/" + PaddedNumber(DiscTable.NumTracks, 2), 0x1F);
}

// Reads the disc into the table anew and draws its identifier line.
void RereadIdentifier() { WriteStrAt(1, 1, "CddbId    : " + CddbIdText(), 0x1E); }

void DropTypeAhead() {
  while (KeyWaiting()) ReadKeyCode();
}

void RefreshStatus() {
  RedBookAddress position = 0;
  CdQueryHeadLocation(DriveHandle, position);
  if (position == 0) ConsoleWrite("\a");
  const std::int32_t minute = static_cast<std::int32_t>((position & 0xFF0000) >> 16);
  const std::int32_t second = static_cast<std::int32_t>((position & 0xFF00) >> 8);
  WriteStrAt(25, 3, "Total time: " + PaddedNumber(minute, 2) + ":" + PaddedNumber(second, 2), 0x1F);
  const std::int32_t elapsed = (minute * 60 + second) - Seconds(TrackStart(CurrentTrack));
  const std::int32_t minutes = elapsed / 60;
  const std::int32_t seconds = elapsed - minutes * 60;
  WriteStrAt(25, 4, "Track time: " + PaddedNumber(minutes, 2) + ":" + PaddedNumber(seconds, 2), 0x1F);
  WriteStrAt(1, 4, "Volume    : " + PaddedNumber(PlayVolume, 3), 0x1F);
  CdQueryAudioChannels(DriveHandle, ChannelSettings);
  if (ChannelSettings.Volume[0] != PlayVolume) {
    for (std::uint8_t& volume : ChannelSettings.Volume) volume = static_cast<std::uint8_t>(PlayVolume);
    CdSetAudioChannels(DriveHandle, ChannelSettings);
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
  CurrentTrack = CurrentTrack + 1 > DiscTable.NumTracks ? 1 : CurrentTrack + 1;
  return Then::Restart;
}

Then PreviousTrack() {
  CurrentTrack = CurrentTrack - 1 < 1 ? DiscTable.NumTracks : CurrentTrack - 1;
  return Then::Restart;
}

Then Seek(int delta) {
  RedBookAddress position = 0;
  CdQueryHeadLocation(DriveHandle, position);
  const std::int32_t t = Seconds(position) + delta;
  const auto start = static_cast<std::int32_t>(TrackStart(CurrentTrack));
  const auto next = static_cast<std::int32_t>(TrackStart(CurrentTrack + 1));
  std::int32_t target = start;  // a time before the disc's start lies below every track
  if (t >= 0) {
    const std::int32_t minute = t / 60;
    const std::int32_t second = t - minute * 60;
    target = minute << 16 | second << 8;
  }
  if (target < start) target = start;
  if (target > next) target = start;
  CdStopAudio(DriveHandle);
  CdPlayAudio(DriveHandle, static_cast<RedBookAddress>(target), static_cast<RedBookAddress>(next));
  return Then::Continue;
}

Then PauseOrResume() {
  if (!Paused) {
    CdStopAudio(DriveHandle);
    Paused = true;
  } else {
    CdResumeAudio(DriveHandle);
    Paused = false;
  }
  return Then::Continue;
}

Then Digit(int digit) {
  if (PendingDigit == kNoDigit) {
    PendingDigit = digit;
    return Then::Continue;
  }
  const int n = PendingDigit * 10 + digit;
  PendingDigit = kNoDigit;
  if (n < 1 || n > DiscTable.NumTracks) return Then::Continue;
  CurrentTrack = n;
  return Then::Restart;
}

// Back to the title box and the disc wait, with the drive given back first.
bool AwaitDisc() {
  CdCloseDrive(DriveHandle);
  DrawTitleScreen();
  const bool found = WaitForDisc() > 0;
  NewDisc();
  return found;
}

Then Eject() {
  CdStopAudio(DriveHandle);
  CdEjectDisc(DriveHandle);
  return AwaitDisc() ? Then::Continue : Then::Quit;
}

Then Reread() {
  CdStopAudio(DriveHandle);
  CdCloseDrive(DriveHandle);
  DriveHandle = CdOpenDrive(DriveLetter, true);
  RereadIdentifier();
  NewDisc();
  CurrentTrack = 1;
  return Then::Restart;
}

Then Act(const Key& key) {
  if (key.extended) {
    switch (key.code) {
      case kScanRight:
        return NextTrack();
      case kScanLeft:
        return PreviousTrack();
      case kScanUp:
        PlayVolume = PlayVolume + 5 > 255 ? 0 : PlayVolume + 5;
        return Then::Continue;
      case kScanDown:
        PlayVolume = PlayVolume - 5 < 0 ? 255 : PlayVolume - 5;
        return Then::Continue;
      case kScanAltRight:
        return Seek(15);
      case kScanAltLeft:
        return Seek(-15);
      case kScanAltX:
        return Then::Quit;
      default:
        return Then::Continue;
    }
  }
  if (key.code == ' ') return AltKeyDown() ? Then::Continue : PauseOrResume();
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
  if (CurrentTrack > DiscTable.NumTracks) CurrentTrack = 1;
  return Then::Restart;
}

// Play has ended or the disc has gone (nothing plays and nothing is paused).
Then PlayStopped() {
  const std::uint32_t status = CdDeviceStatus(DriveHandle);
  PendingDigit = kNoDigit;
  if ((status & kStatusNoDisc) != 0) {
    DosSleep(32);
    if (!AwaitDisc()) return Then::Quit;
    CurrentTrack = CurrentTrack - 1;
    return NextTrack();
  }
  if (PlayStarted && !PlaySeen) ++FailedPlays;
  PlayStarted = false;
  if (FailedPlays >= DiscTable.NumTracks) return WaitAfterFailedPlays();
  return NextTrack();
}

void StopBeforeQuit() {
  CdStopAudio(DriveHandle);
  CdStopAudio(DriveHandle);
}

}  // namespace

bool IsPlaying() {
  const std::uint32_t status = CdDeviceStatus(DriveHandle);
  return LastDriveResult == 0 && (status & kStatusPlaying) != 0;
}

void PlayControlLoop() {
  PendingDigit = kNoDigit;
  Paused = false;
  ChannelSettings = CdAudioChannels{};
  CdQueryAudioChannels(DriveHandle, ChannelSettings);
  PlayVolume = 100;
  CurrentTrack = 1;
  NewDisc();

  bool start = true;
  for (;;) {
    // A table without tracks (no audio disc after R, or a disc gone before it
    // could be read) is never played: wait for an audio disc as for one taken out.
    if (start && DiscTable.NumTracks < 1) {
      if (!AwaitDisc()) return StopBeforeQuit();
      CurrentTrack = 1;
      continue;
    }
    if (start) StartPlay();
    start = false;
    DropTypeAhead();
    while (!KeyWaiting() && !Paused && Playing()) RefreshStatus();

    Then then = Then::Continue;
    if (Playing() || Paused) {
      // A key is read only when one is waiting (or while paused, where the
      // wait for it is the pause): a drive that answered the poll's status
      // query with an error and the next one without must not leave the loop
      // stuck in a key read while the track plays on unwatched.
      if (Paused || KeyWaiting()) then = Act(ReadKey());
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
