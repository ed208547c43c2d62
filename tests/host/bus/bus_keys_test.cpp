/*
 * Holds the conversions between media bus commands and the player's keyboard, and between the
 * player's state and what the bus reports, to tables of expected values. Commands, volumes and
 * seek addresses go in and key presses come out; a player view goes in and metadata or a position
 * comes out. No thread or bus runs here, and times are passed in as numbers, so the results do not
 * hang on the clock.
 */
#include "host/bus/bus_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/bus/bus_metadata.h"
#include "host/bus/bus_setting.h"
#include "os2/red_book.h"
#include "os2/scan_codes.h"

namespace {

using host::BusCommand;

TEST(BusKeys, EachCommandPressesItsKeyOnlyWhenTheStateNeedsIt) {
  struct Case {
    BusCommand command;
    std::uint8_t ch, scan;
    bool playing, paused, noDisc;  // wanted in each state
  };
  // Play, Pause and Stop share the space key with PlayPause, where it toggles. Play pressed while
  // playing would pause instead, so its key is wanted only when paused, and that of Pause and Stop
  // only while playing.
  const Case cases[] = {
      {BusCommand::Next, 0, SCAN_RIGHT, true, true, false},
      {BusCommand::Previous, 0, SCAN_LEFT, true, true, false},
      {BusCommand::PlayPause, ' ', SCAN_SPACE, true, true, false},
      {BusCommand::Play, ' ', SCAN_SPACE, false, true, false},
      {BusCommand::Pause, ' ', SCAN_SPACE, true, false, false},
      {BusCommand::Stop, ' ', SCAN_SPACE, true, false, false},
      {BusCommand::Quit, 0, SCAN_ALT_X, true, true, true},
  };
  for (const Case& c : cases) {
    const KBDKEYINFO key = host::KeyOf(c.command);
    const int n = static_cast<int>(c.command);
    EXPECT_EQ(key.chChar, c.ch) << n;
    EXPECT_EQ(key.chScan, c.scan) << n;
    // KeyWanted takes whether there is a disc, then whether it is paused.
    EXPECT_EQ(host::KeyWanted(c.command, true, false), c.playing) << n << " playing";
    EXPECT_EQ(host::KeyWanted(c.command, true, true), c.paused) << n << " paused";
    EXPECT_EQ(host::KeyWanted(c.command, false, false), c.noDisc) << n << " no disc";
  }
  EXPECT_NE(host::KeyOf(BusCommand::Quit).fsState & KBDSTF_ALT, 0);
}

TEST(BusKeys, VolumeStepsReachTheNearestMultipleOfFiveWithoutWrapping) {
  struct Case {
    int current;
    double wanted;
    int steps;
  };
  // Steps are counted in fives from the current volume: 0.5 of 255 is 127.5, which is 5.5 steps
  // above 100 and rounds to 6. From 102 a 31st step would reach 257, so 30 are given and the
  // volume ends at 252. A wanted volume that is not a number moves nothing.
  const Case cases[] = {
      {100, 100 / 255.0, 0},  {100, 0.5, 6},  // 127.5, halfway between 125 and 130: 130
      {100, 1.0, 31},         {255, 1.0, 0},  // 255 is a multiple of 5: the top is reached
      {100, 0.0, -20},        {0, 0.0, 0},      {5, 0.0, -1},
      {100, 2.0, 31},         {100, -1.0, -20},  // out of range: the ends, never past them
      {250, 1.0, 1},          {102, 1.0, 30},    // a volume off the grid stops below 255
      {100, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::VolumeSteps(c.current, c.wanted), c.steps) << c.current << " to " << c.wanted;
    const int reached = c.current + 5 * host::VolumeSteps(c.current, c.wanted);
    EXPECT_GE(reached, 0);
    EXPECT_LE(reached, 255);
  }
  EXPECT_EQ(host::VolumeKey(true).chScan, SCAN_UP);
  EXPECT_EQ(host::VolumeKey(false).chScan, SCAN_DOWN);
}

TEST(BusKeys, SeekToCarriesTheAddressAsThreeNumberKeys) {
  const std::vector<KBDKEYINFO> keys = host::SeekToKeys(FramesOfRedBook(RedBook(45, 0, 74)));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].chChar, 0);
  EXPECT_EQ(keys[0].chScan, SCAN_SEEK_TO);
  // Minute 45 is Alt-X's scan code: as a character it cannot be taken for it.
  EXPECT_EQ(keys[1].chChar, 45);
  EXPECT_EQ(keys[1].chScan, 0);
  // The second is 0, so only its place between minute and frame tells what this key carries.
  EXPECT_EQ(keys[2].chChar, 0);  // a 0: no character, no scan code
  EXPECT_EQ(keys[2].chScan, 0);
  EXPECT_EQ(keys[3].chChar, 74);
}

TEST(BusMetadata, TheTrackPlayingWithItsTitlesAndLength) {
  host::PlayerView v;
  EXPECT_FALSE(host::MetadataOf(v)) << "nothing without a disc";
  v.status = host::PlaybackStatus::Paused;
  v.track = 3;
  v.tracks = 12;
  v.trackStart = 150;
  // At 75 frames a second, 61 seconds and 15 frames are 4590 frames: 4590 / 75 = 61.2 s, or
  // 61,200,000 microseconds.
  v.trackEnd = 150 + 75 * 61 + 15;
  // In order: album, album performer, track title, track performer.
  v.titles = {"Spin Up", "The Quiet Drives", "Lead-In", ""};
  std::optional<host::TrackMetadata> m = host::MetadataOf(v);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->trackId, "/org/zembrovalithquarnex/Track/3");
  EXPECT_EQ(m->lengthUs, 61'200'000);
  EXPECT_EQ(m->title, "Lead-In");
  EXPECT_EQ(m->album, "Spin Up");
  EXPECT_EQ(m->artist, "The Quiet Drives") << "the album's performer stands in for the track's";
  EXPECT_EQ(m->trackNumber, 3);
  v.titles = {"", "", "", ""};
  m = host::MetadataOf(v);
  EXPECT_EQ(m->title, "Track 03") << "a track without a title";
  EXPECT_EQ(m->artist, "");
  v.titles.artist = "Guest";
  v.titles.albumArtist = "Band";
  EXPECT_EQ(host::MetadataOf(v)->artist, "Guest");
}

TEST(BusMetadata, PositionMovesOnFromTheSampleWithinTheTrack) {
  host::PlayerView v;
  v.status = host::PlaybackStatus::Playing;
  v.track = 1;
  v.trackStart = 150;
  v.trackEnd = 150 + 75 * 10;
  struct Case {
    std::uint32_t frame;
    bool moving;
    std::uint64_t nowMs;
    std::int64_t us;
  };
  // The track runs from frame 150 to 900, ten seconds, and the samples are taken at 1000 ms. The
  // last case is 9 s in with a sample 8 s old, which makes 17 s and is held to 10 s.
  const Case cases[] = {
      {150 + 75, false, 5000, 1'000'000},      // standing: the sample itself
      {150 + 75, true, 1250, 1'250'000},       // moving: 250 ms on from the sample at 1000
      {100, false, 1000, 0},                   // before the track: its start
      {150 + 75 * 9, true, 9000, 10'000'000},  // never past the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::PositionUs(v, host::HeadSample{c.frame, 1000, c.moving}, c.nowMs), c.us) << c.frame;
  v.status = host::PlaybackStatus::Stopped;
  // Stopped reports 0 even though the sample lies within the track and is marked as moving.
  EXPECT_EQ(host::PositionUs(v, host::HeadSample{400, 1000, true}, 2000), 0);
  EXPECT_DOUBLE_EQ(host::BusVolume(255), 1.0);
  EXPECT_STREQ(host::StatusName(host::PlaybackStatus::Paused), "Paused");
}

TEST(BusMetadata, ASeekLandsWithinTheTrackOrGoesOnToTheNext) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kLength = 60'000'000;
  struct Case {
    std::int64_t position, offset;
    std::optional<std::int64_t> target;  // nothing: the next track
  };
  // The length itself is already outside the track: from 10 s, an offset of 49,999,999 lands on
  // its last microsecond and one more goes on to the next track.
  const Case cases[] = {
      {10'000'000, 15'000'000, 25'000'000},
      {10'000'000, -200'000'000, 0},           // before the start: the start
      {10'000'000, 50'000'000, std::nullopt},  // exactly the end: the next track
      {10'000'000, 49'999'999, 59'999'999},
      // Offsets a 64-bit sum cannot hold saturate: the far end either way.
      {10'000'000, kMax, std::nullopt},
      {kLength, kMax, std::nullopt},
      {10'000'000, kMin, 0},
      {0, kMin, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::SeekTargetUs(c.position, c.offset, kLength), c.target) << c.position << " + " << c.offset;
  EXPECT_EQ(host::SeekTargetUs(0, 0, 0), std::nullopt) << "a track of no length has no place to seek to";
}

TEST(BusSetting, OnOffOrOneLineNamingTheVariable) {
  std::string error;
  EXPECT_EQ(host::ParseBusSetting("", error), true);
  EXPECT_EQ(host::ParseBusSetting("on", error), true);
  EXPECT_EQ(host::ParseBusSetting("off", error), false);
  // The message quotes the text as it was given, so a stray blank at its end can be seen.
  EXPECT_FALSE(host::ParseBusSetting("Off ", error));
  EXPECT_EQ(error, "ZEMBROVALITHQUARNEX_MPRIS: \"Off \" is neither on nor off");
}

}  // namespace
