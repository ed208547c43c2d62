#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "os2/little_endian.h"
#include "os2/scan_codes.h"
#include "player/disc_table.h"
#include "screen/helpers.h"
#include "tests/scenario/scenario.h"

namespace {

// Play starts 32 ms after the program does: one pass of the disc wait.
constexpr std::uint64_t kPlayStart = 32;

class PlayLoop : public Scenario {
 protected:
  // Runs the whole program; the key script must end it.
  void Run() { ASSERT_EQ(RunPlayer(), 0); }
  // Checks a screen line at a clock time.
  void LookAt(std::uint64_t t, std::string* out, std::function<std::string()> line) {
    clock.At(t, [out, line] { *out = line(); });
  }
  // The volume of output channel 0 in the last channel setting sent.
  int LastVolumeSent() const {
    for (auto it = drive.requests.rbegin(); it != drive.requests.rend(); ++it)
      if (it->Is(request::SetChannels)) return it->dataIn[1];
    return -1;
  }
};

TEST_F(PlayLoop, PlaysTrackOneFirstAndShowsTheStatusBlock) {
  Hold(DiscOf(12, 100));
  std::string track, total, trackTime, volume;
  LookAt(kPlayStart + 5500, &track, [this] { return TrackLine(); });
  LookAt(kPlayStart + 5500, &total, [this] { return TotalTime(); });
  LookAt(kPlayStart + 5500, &trackTime, [this] { return TrackTime(); });
  LookAt(kPlayStart + 5500, &volume, [this] { return VolumeLine(); });
  keyboard.Press(kPlayStart + 6000, keys::AltX());
  Run();
  EXPECT_EQ(track, "Track num : 01/12");
  EXPECT_EQ(total, "Total time: 00:07");  // the head position, with the 2 s before track 1
  EXPECT_EQ(trackTime, "Track time: 00:05");
  EXPECT_EQ(volume, "Volume    : 100");
  EXPECT_EQ(AttrAt(layout::TrackLine), 0x1F);
  EXPECT_EQ(AttrAt(layout::TrackTime), 0x1F);
  ASSERT_FALSE(Plays().empty());
  EXPECT_EQ(Plays()[0].start, RedBook(0, 2, 0));
  EXPECT_EQ(Plays()[0].end, RedBook(1, 42, 0)) << "track 2 starts 100 s after track 1";
  EXPECT_EQ(LastVolumeSent(), 100) << "the first refresh sets the volume to 100";
}

TEST_F(PlayLoop, TrackStepsWrapAround) {
  const host::DiscToc toc = DiscOf(12, 100);
  Hold(toc);
  keyboard.Press(1000, keys::Left());   // 1 -> 12
  keyboard.Press(2000, keys::Right());  // 12 -> 1
  keyboard.Press(3000, keys::Right());  // 1 -> 2
  keyboard.Press(3500, keys::Char('0'));
  keyboard.Press(3600, keys::Char('3'));
  std::string line;
  LookAt(4000, &line, [this] { return TrackLine(); });
  keyboard.Press(5000, keys::AltX());
  Run();
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 12, 1, 2, 3}));
  EXPECT_EQ(line, "Track num : 03/12");
  EXPECT_EQ(Plays()[1].end, RedBookOfFrames(toc.leadOut)) << "the last track plays to the lead-out";
}

TEST_F(PlayLoop, VolumeStepsByFiveAndWraps) {
  Hold(DiscOf(3, 300));
  std::uint64_t t = 1000;
  for (int i = 0; i < 10; ++i) keyboard.Press(t += 100, keys::Up());
  std::string at150, at0, at255;
  LookAt(t + 50, &at150, [this] { return VolumeLine(); });
  int sentAt150 = 0;
  clock.At(t + 50, [&] { sentAt150 = LastVolumeSent(); });
  for (int i = 0; i < 22; ++i) keyboard.Press(t += 100, keys::Up());  // 32 presses: 0
  LookAt(t + 200, &at0, [this] { return VolumeLine(); });
  keyboard.Press(t += 300, keys::Down());
  LookAt(t + 200, &at255, [this] { return VolumeLine(); });
  keyboard.Press(t + 500, keys::AltX());
  Run();
  EXPECT_EQ(at150, "Volume    : 150");
  EXPECT_EQ(sentAt150, 150);
  EXPECT_EQ(at0, "Volume    : 000");
  EXPECT_EQ(at255, "Volume    : 255");
  EXPECT_EQ(LastVolumeSent(), 255);
}

struct VolumeCase {
  const char* name;
  int ups;
  int downs;
  int volume;  // shown and sent after the presses
};

TEST_F(PlayLoop, VolumeStopsAtZeroAndAt255BeforeItWraps) {
  // From 100: 19 presses of Down come to 5, 31 of Up to 255.
  const VolumeCase cases[] = {
      {"down to 5", 0, 19, 5},   {"down from 5 to 0", 0, 20, 0},       {"down from 0 wraps to 255", 0, 21, 255},
      {"up to 255", 31, 0, 255}, {"up from 255 wraps to 0", 32, 0, 0},
  };
  for (const VolumeCase& c : cases) {
    drive.Clear();
    Hold(DiscOf(3, 300));
    std::uint64_t t = clock.NowMs() + 1000;
    for (int i = 0; i < c.ups; ++i) keyboard.Press(t += 100, keys::Up());
    for (int i = 0; i < c.downs; ++i) keyboard.Press(t += 100, keys::Down());
    std::string shown;
    LookAt(t + 200, &shown, [this] { return VolumeLine(); });
    keyboard.Press(t + 500, keys::AltX());
    Run();
    char expected[32];
    std::snprintf(expected, sizeof expected, "Volume    : %03d", c.volume);
    EXPECT_EQ(shown, expected) << c.name;
    EXPECT_EQ(LastVolumeSent(), c.volume) << c.name;
  }
}

struct TypedAheadCase {
  const char* name;
  std::vector<KBDKEYINFO> typed;  // while the track change runs
};

// However many keys come in while a command runs, they are all dropped, and
// none of those typed after it: Right plays track 2, then 0 5 plays track 5.
TEST_F(PlayLoop, KeysTypedWhileACommandRunsAreDroppedAndOnlyThose) {
  const TypedAheadCase cases[] = {
      {"one arrow", {keys::Right()}},
      {"two arrows", {keys::Right(), keys::Left()}},
      {"two digits", {keys::Char('0'), keys::Char('4')}},
      {"a digit and an arrow", {keys::Char('3'), keys::Up()}},
      {"three keys", {keys::Down(), keys::Char('1'), keys::Right()}},
  };
  for (const TypedAheadCase& c : cases) {
    drive.Clear();
    const host::DiscToc toc = DiscOf(6, 100);
    Hold(toc);
    const std::uint64_t t0 = clock.NowMs();
    keyboard.Press(t0 + 1000, keys::Right());
    for (const KBDKEYINFO& key : c.typed) keyboard.Press(t0 + 1000, key);
    keyboard.Press(t0 + 2000, keys::Char('0'));
    keyboard.Press(t0 + 2300, keys::Char('5'));
    std::string volume;
    LookAt(t0 + 2900, &volume, [this] { return VolumeLine(); });
    keyboard.Press(t0 + 3000, keys::AltX());
    Run();
    EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2, 5})) << c.name;
    EXPECT_EQ(volume, "Volume    : 100") << c.name << ": no volume key taken";
  }
}

struct DigitCase {
  const char* name;
  std::vector<char> digits;
  int tracks;
  std::vector<int> played;
};

TEST_F(PlayLoop, TwoDigitTrackChoice) {
  const DigitCase cases[] = {
      {"05 plays track 5", {'0', '5'}, 12, {1, 5}},
      {"12 on ten tracks does nothing", {'1', '2'}, 10, {1}},
      {"12 then 5 leaves no digit pending", {'1', '2', '5'}, 10, {1}},
      {"00 does nothing", {'0', '0'}, 12, {1}},
      {"one digit does nothing", {'7'}, 12, {1}},
      {"10 on ten tracks", {'1', '0'}, 10, {1, 10}},
  };
  for (const DigitCase& c : cases) {
    drive.Clear();
    const host::DiscToc toc = DiscOf(c.tracks, 100);
    Hold(toc);
    const std::uint64_t t0 = clock.NowMs();
    std::uint64_t t = t0 + 1000;
    for (char d : c.digits) keyboard.Press(t += 300, keys::Char(d));
    keyboard.Press(t + 1000, keys::AltX());
    Run();
    EXPECT_EQ(TracksPlayed(toc), c.played) << c.name;
  }
}

TEST_F(PlayLoop, PendingDigitIsDroppedWhenATrackEndsByItself) {
  const host::DiscToc toc = DiscOf(12, 5);
  Hold(toc);
  keyboard.Press(kPlayStart + 4000, keys::Char('0'));  // track 1 ends at 5 s
  keyboard.Press(kPlayStart + 6000, keys::Char('7'));  // a new first digit
  keyboard.Press(kPlayStart + 6500, keys::AltX());
  Run();
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2}));
}

TEST_F(PlayLoop, LastTrackEndsIntoTrackOneWithoutAKey) {
  const host::DiscToc toc = DiscOf(3, 4);
  Hold(toc);
  keyboard.Press(kPlayStart + 12000 + 500, keys::AltX());
  Run();
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(PlayLoop, AltXSendsTwoStopsLast) {
  Hold(DiscOf(3, 60));
  keyboard.Press(2000, keys::AltX());
  Run();
  const std::vector<std::string> names = drive.Names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 1], "CDROMAUDIO_STOPAUDIO");
  EXPECT_EQ(names[names.size() - 2], "CDROMAUDIO_STOPAUDIO");
  EXPECT_EQ(drive.closes, drive.opens);
}

struct SeekCase {
  const char* name;
  std::uint64_t pressAt;  // clock time of the key
  bool forward;
  std::uint32_t from;  // expected start of the new play, frames
  std::uint32_t to;
  // The head position the seek starts from, when the case pins it (Red Book).
  std::optional<std::uint32_t> headBefore;
};

TEST_F(PlayLoop, SeeksClampToTheTrack) {
  // Two 5-minute tracks: track 1 from 150, track 2 from 150 + 22500.
  const std::uint32_t t1 = LEAD_IN_FRAMES;
  const std::uint32_t t2 = LEAD_IN_FRAMES + 300 * FRAMES_PER_SECOND;
  const SeekCase cases[] = {
      // Head 00:32:xx: forward to 00:47:00.
      {"forward", kPlayStart + 30000, true, 47 * FRAMES_PER_SECOND, t2, std::nullopt},
      // Head 03:59:70 (17995 frames): forward to 04:14:00, frames dropped.
      {"frames dropped", kPlayStart + 237934, true, (4 * 60 + 14) * FRAMES_PER_SECOND, t2, RedBook(3, 59, 70)},
      // Within the last 15 s: past the next start, back to the track start.
      {"past the end restarts the track", kPlayStart + 290000, true, t1, t2, std::nullopt},
      // Head 05:02:00 - 15 s exactly: the target is the next track's start.
      {"exactly at the next start", kPlayStart + 285000, true, t2, t2, std::nullopt},
      // Within the first 15 s: back to the track start.
      {"back before the start", kPlayStart + 10000, false, t1, t2, std::nullopt},
      {"back", kPlayStart + 60000, false, (62 - 15) * FRAMES_PER_SECOND, t2, std::nullopt},
  };
  for (const SeekCase& c : cases) {
    drive.Clear();
    Hold(DiscOf(2, 300));
    const std::uint64_t t0 = clock.NowMs();
    keyboard.Press(t0 + c.pressAt, c.forward ? keys::AltRight() : keys::AltLeft());
    keyboard.Press(t0 + c.pressAt + 100, keys::AltX());
    clock.AdvanceTo(t0);
    Run();
    const std::vector<Play> plays = Plays();
    ASSERT_GE(plays.size(), 2u) << c.name;
    EXPECT_EQ(FramesOfRedBook(plays[1].start), c.from) << c.name;
    EXPECT_EQ(FramesOfRedBook(plays[1].end), c.to) << c.name;
    EXPECT_EQ(RedBookFrame(plays[1].start), 0u) << c.name << ": frame 0";
    if (c.headBefore) {
      // The last head query before the seek's play.
      const DriveRequest* head = nullptr;
      int playsSeen = 0;
      for (const DriveRequest& r : drive.requests) {
        if (r.Is(request::Play) && ++playsSeen == 2) break;
        if (r.Is(request::HeadLocation)) head = &r;
      }
      ASSERT_NE(head, nullptr) << c.name;
      EXPECT_EQ(Le32(head->dataOut.data()), *c.headBefore) << c.name;
    }
    if (c.from == c.to) {
      // The empty range ends at once and the loop goes on to track 2.
      ASSERT_GE(plays.size(), 3u) << c.name;
      EXPECT_EQ(FramesOfRedBook(plays[2].start), t2) << c.name;
    }
  }
}

TEST_F(PlayLoop, SeekBackNearTheStartOfTheDisc) {
  // A disc whose first track starts at 00:00:00: 5 s in, t = -10 s.
  host::DiscToc toc = DiscOf(2, 60);
  toc.tracks[0].start = 0;
  Hold(toc);
  keyboard.Press(kPlayStart + 3000, keys::AltLeft());
  keyboard.Press(kPlayStart + 3100, keys::AltX());
  Run();
  ASSERT_GE(Plays().size(), 2u);
  EXPECT_EQ(Plays()[1].start, 0u);
}

// The seek-to key and the address that follows it, as three number keys.
void PressSeekTo(ScriptKeyboard& keyboard, std::uint64_t at, std::uint8_t minute, std::uint8_t second,
                 std::uint8_t frame) {
  keyboard.Press(at, keys::Extended(SCAN_SEEK_TO));
  for (std::uint8_t n : {minute, second, frame}) keyboard.Press(at, keys::Char(static_cast<char>(n), 0));
}

struct SeekToCase {
  const char* name;
  std::uint8_t minute, second, frame;
  std::optional<std::uint32_t> from;  // the start of the play that follows, frames; none: no play
};

TEST_F(PlayLoop, SeekToPlaysFromTheExactAddressWithinTheTrack) {
  // Two 5-minute tracks: track 1 from 00:02:00, track 2 from 05:02:00.
  const std::uint32_t t1 = LEAD_IN_FRAMES;
  const std::uint32_t t2 = LEAD_IN_FRAMES + 300 * FRAMES_PER_SECOND;
  const SeekToCase cases[] = {
      {"frames kept", 3, 7, 42, FramesOfRedBook(RedBook(3, 7, 42))},
      {"a zero travels as a key without a character", 0, 40, 0, 40 * FRAMES_PER_SECOND},
      {"before the track's start plays it from its start", 0, 1, 0, t1},
      {"past the next track's start plays the track from its start", 5, 2, 1, t1},
      {"an address no drive takes is ignored", 1, 60, 0, std::nullopt},
  };
  for (const SeekToCase& c : cases) {
    drive.Clear();
    Hold(DiscOf(2, 300));
    const std::uint64_t t0 = clock.NowMs();
    PressSeekTo(keyboard, t0 + kPlayStart + 2000, c.minute, c.second, c.frame);
    keyboard.Press(t0 + kPlayStart + 2100, keys::AltX());
    clock.AdvanceTo(t0);
    Run();
    const std::vector<Play> plays = Plays();
    if (!c.from) {
      EXPECT_EQ(plays.size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(plays.size(), 2u) << c.name;
    EXPECT_EQ(FramesOfRedBook(plays[1].start), *c.from) << c.name;
    EXPECT_EQ(FramesOfRedBook(plays[1].end), t2) << c.name;
    EXPECT_EQ(TrackLine(), "Track num : 01/02") << c.name;
  }
}

TEST_F(PlayLoop, SpacePausesAndResumesButNotWithAlt) {
  Hold(DiscOf(3, 60));
  keyboard.Press(1000, keys::Space(true));
  keyboard.Press(2000, keys::Space());
  std::string frozen, later, resumed;
  LookAt(2500, &frozen, [this] { return TotalTime(); });
  LookAt(6000, &later, [this] { return TotalTime(); });
  keyboard.Press(7000, keys::Space());
  LookAt(9500, &resumed, [this] { return TotalTime(); });
  keyboard.Press(10000, keys::AltX());
  Run();
  EXPECT_EQ(frozen, later) << "no refresh while paused";
  EXPECT_EQ(frozen, "Total time: 00:03");
  EXPECT_EQ(resumed, "Total time: 00:06");
  EXPECT_EQ(drive.Count(request::Resume), 1);
  // One stop for the pause, none for Alt-Space, two for Alt-X.
  EXPECT_EQ(Stops(), 1 + 2 + 1);  // and the stop that reads the disc first
}

TEST_F(PlayLoop, TrackKeyWhilePausedPlaysButTheBlockStaysUntilSpace) {
  const host::DiscToc toc = DiscOf(5, 60);
  Hold(toc);
  keyboard.Press(2000, keys::Space());
  keyboard.Press(3000, keys::Right());
  std::string line, total;
  LookAt(5000, &line, [this] { return TrackLine(); });
  LookAt(5000, &total, [this] { return TotalTime(); });
  bool drivePlays = false;
  clock.At(5000, [&] { drivePlays = disc->IsPlayingNow(); });
  keyboard.Press(6000, keys::Space());
  std::string after;
  LookAt(8200, &after, [this] { return TotalTime(); });
  keyboard.Press(9000, keys::AltX());
  Run();
  EXPECT_TRUE(drivePlays) << "the new track plays";
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2}));
  EXPECT_EQ(line, "Track num : 02/05") << "the track line is drawn when play starts";
  EXPECT_EQ(total, "Total time: 00:03") << "the times stay as they were";
  EXPECT_EQ(drive.Count(request::Resume), 1) << "Space sends resume";
  EXPECT_EQ(after, "Total time: 01:07");
}

TEST_F(PlayLoop, KeyPressedAsATrackEndsIsDropped) {
  const host::DiscToc toc = DiscOf(4, 5);
  Hold(toc);
  // Track 1 ends 5 s after play starts; the key comes in the same instant.
  clock.At(kPlayStart + 5000, [&] { keyboard.Press(kPlayStart + 5000, keys::Right()); });
  keyboard.Press(kPlayStart + 7000, keys::AltX());
  Run();
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2}));
}

TEST_F(PlayLoop, BellRingsAtEveryRefreshWhileTheHeadCannotBeRead) {
  Hold(DiscOf(3, 60));
  drive.Fail(request::HeadLocation);
  std::string total, trackTime;
  LookAt(3000, &total, [this] { return TotalTime(); });
  clock.At(3000, [&] { trackTime = TextAndOneMore(layout::TrackTime); });
  keyboard.Press(3000, keys::AltX());
  Run();
  const int refreshes = drive.Count(request::HeadLocation);
  EXPECT_GT(refreshes, 50);
  EXPECT_EQ(screen.bells, refreshes);
  EXPECT_EQ(total, "Total time: 00:00");
  EXPECT_EQ(trackTime, "Track time: 00:-02");
}

TEST_F(PlayLoop, RefreshSleepsAtMostFifteenTimesTwoMilliseconds) {
  Hold(DiscOf(3, 60));
  keyboard.Press(kPlayStart + 10000, keys::AltX());
  Run();
  const int refreshes = drive.Count(request::HeadLocation);
  // 10 s of play at 30 ms a refresh.
  EXPECT_GE(refreshes, 320);
  EXPECT_LE(refreshes, 340);
}

struct DiscChange {
  const char* name;
  bool eject;
  int newTracks;
  int expected;
};

TEST_F(PlayLoop, NewDiscAfterARemovalOrAnEject) {
  const DiscChange cases[] = {
      {"removed, six tracks", false, 6, 4},  {"removed, three tracks", false, 3, 1},
      {"removed, four tracks", false, 4, 4}, {"ejected, six tracks", true, 6, 5},
      {"ejected, four tracks", true, 4, 1},
  };
  for (const DiscChange& c : cases) {
    drive.Clear();
    Hold(DiscOf(8, 60));
    const std::uint64_t t0 = clock.NowMs();
    keyboard.Press(t0 + 1000, keys::Char('0'));
    keyboard.Press(t0 + 1100, keys::Char('4'));
    if (c.eject) {
      keyboard.Press(t0 + 3000, keys::Char('e'));
    } else {
      clock.At(t0 + 3000, [&] { disc->Remove(); });
    }
    const host::DiscToc next = DiscOf(c.newTracks, 45);
    clock.At(t0 + 6000, [&, next] { Hold(next); });
    std::string line;
    clock.At(t0 + 8000, [&] { line = TrackLine(); });
    keyboard.Press(t0 + 9000, keys::AltX());
    Run();
    char expected[32];
    std::snprintf(expected, sizeof expected, "Track num : %02d/%02d", c.expected, c.newTracks);
    EXPECT_EQ(line, expected) << c.name;
    EXPECT_EQ(drive.opens, drive.closes) << c.name;
    if (c.eject) {
      EXPECT_EQ(drive.Count(request::Eject), 1) << c.name;
    }
  }
}

TEST_F(PlayLoop, NewDiscThatCannotBeReadGoesBackToTheWait) {
  // Whether E took the old disc out or it went by itself, a new disc whose
  // table comes back empty is waited past like no disc at all.
  for (const bool eject : {true, false}) {
    const char* how = eject ? "after E" : "after a removal";
    drive.Clear();
    Hold(DiscOf(8, 60));
    const std::uint64_t t0 = clock.NowMs();
    keyboard.Press(t0 + 1000, keys::Right());  // track 2
    if (eject) {
      keyboard.Press(t0 + 3000, keys::Char('e'));
    } else {
      clock.At(t0 + 3000, [&] { disc->Remove(); });
    }
    // The wait's pass in the first 32 ms finds the new disc; the drive stops
    // answering for its table before that pass's sleep ends, and starts again
    // long before the failed-play wait would read the disc anew.
    clock.At(t0 + 5000, [&] { Hold(DiscOf(6, 45)); });
    clock.At(t0 + 5032, [&] { drive.Fail(request::AudioDisc); });
    clock.At(t0 + 5500, [&] { drive.Heal(); });
    std::string waiting, playtime, track;
    clock.At(t0 + 5300, [&] { waiting = WaitTitle(); });
    clock.At(t0 + 8000, [&] {
      playtime = PlaytimeLine();
      track = TrackLine();
    });
    keyboard.Press(t0 + 9000, keys::AltX());
    Run();
    EXPECT_EQ(waiting, "waiting for CD, press Alt-X to quit") << how;
    EXPECT_EQ(playtime, "Playtime  : 04:32") << how << ": the disc information is drawn anew";
    EXPECT_EQ(track, "Track num : 01/06") << how << ": the new disc plays from track 1";
    EXPECT_EQ(drive.opens, drive.closes) << how;
  }
}

TEST_F(PlayLoop, ADiscSwappedWhilePausedPlaysFromTrackOneAtOnce) {
  // Paused on a disc of three long tracks; while it is out, two track keys
  // try to play on the empty drive; a disc of three short tracks (whose
  // table the old one's addresses overrun) comes in before Space.
  Hold(DiscOf(3, 100));
  keyboard.Press(1000, keys::Space());
  clock.At(2000, [&] { disc->Remove(); });
  keyboard.Press(3000, keys::Right());
  keyboard.Press(3500, keys::Right());
  const host::DiscToc next = DiscOf(3, 20);
  clock.At(4000, [&, next] { Hold(next); });
  keyboard.Press(5000, keys::Space());
  std::string track, playtime;
  std::vector<Play> plays;
  clock.At(5100, [&] {
    track = TrackLine();
    playtime = PlaytimeLine();
    plays = Plays();
  });
  keyboard.Press(6000, keys::AltX());
  Run();
  EXPECT_EQ(track, "Track num : 01/03");
  EXPECT_EQ(playtime, "Playtime  : 01:02") << "the new disc's playing time";
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(FramesOfRedBook(plays.back().start), next.tracks[0].start);
  EXPECT_EQ(FramesOfRedBook(plays.back().end), next.tracks[1].start);
  EXPECT_EQ(drive.opens, drive.closes);
}

TEST_F(PlayLoop, EjectWhilePausedStaysPausedOnTheNewDisc) {
  Hold(DiscOf(8, 60));
  keyboard.Press(1000, keys::Space());
  keyboard.Press(2000, keys::Char('E'));
  clock.At(4000, [&] { Hold(DiscOf(6, 60)); });
  keyboard.Press(9000, keys::AltX());
  Run();
  EXPECT_EQ(Plays().size(), 1u) << "nothing plays until Space";
}

TEST_F(PlayLoop, QuitOnTheWaitAfterAnEject) {
  Hold(DiscOf(8, 60));
  keyboard.Press(1000, keys::Char('e'));
  keyboard.Press(3000, keys::AltX());
  EXPECT_EQ(RunPlayer(), 0);
  EXPECT_EQ(os2::OpenHandleCount(), 0);
  EXPECT_EQ(WaitTitle(), std::string(35, ' '));
}

TEST_F(PlayLoop, RereadDrawsTheIdentifierAndPlaysTrackOne) {
  const host::DiscToc toc = DiscOf(5, 60);
  Hold(toc);
  keyboard.Press(1000, keys::Right());
  std::string before;
  clock.At(1500, [&] {
    before = IdentifierLine();
    WriteStrAt(1, 1, "scribbled over the identifier", 0x1E);
  });
  keyboard.Press(2000, keys::Char('r'));
  std::string after;
  clock.At(2500, [&] { after = IdentifierLine(); });
  keyboard.Press(3000, keys::AltX());
  Run();
  EXPECT_EQ(before, after);
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(drive.opens, 2);
}

TEST_F(PlayLoop, RereadWithoutAnAudioDiscWaitsForOne) {
  const host::DiscToc toc = DiscOf(5, 60);
  Hold(toc);
  clock.At(1500, [&] { disc->Remove(); });
  keyboard.Press(1500, keys::Char('R'));
  std::string waiting;
  clock.At(2500, [&] { waiting = WaitTitle(); });
  clock.At(4000, [&] { Hold(toc); });
  keyboard.Press(6000, keys::AltX());
  Run();
  EXPECT_EQ(waiting, "waiting for CD, press Alt-X to quit");
  EXPECT_EQ(TracksPlayed(toc), (std::vector<int>{1, 1}));
}

}  // namespace
