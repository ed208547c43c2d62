/*
 * Checks how a disc's table of contents becomes the shared DiscTable and the CDDB identifier
 * computed from it, and which discs count as audio. A test installs a simulated disc as the
 * drive's answer, calls ReadDiscTable, IsAudioDisc or CddbIdText, then inspects DiscTable or the
 * requests the drive recorded. DiscTable is global and outlives each read, so several tests look
 * for leftovers of an earlier one. The last test compares the identifier with libdiscid's over
 * random discs.
 */
#include "player/disc_table.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <random>

#include "cdrom/transport.h"
#include "os2/little_endian.h"
#include "player/drive_in_use.h"
#include "tests/doubles/platform.h"
#include "tests/doubles/toc_answer.h"

namespace {

class DiscTableTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The reading functions take no handle and work through this global, so it has to be open
    // before a test body calls them.
    DriveHandle = CdOpenDrive('J', true);
    ASSERT_GT(DriveHandle, 0);
  }
  void TearDown() override {
    CdCloseDrive(DriveHandle);
    PlatformTest::TearDown();
  }
  // Replaces the drive's answer but keeps the requests already recorded, so the positions given to
  // TrackAsked count from the first request of the test.
  void Hold(TestDisc disc) { drive.answer = TocAnswer(std::move(disc)); }
  // The track number request i asked for.
  int TrackAsked(std::size_t i) const { return drive.requests.at(i).params.at(CDROM_PARAM_MODE); }
  // The worked example: 00:02:00, 03:10:37, lead-out 07:45:12.
  static TestDisc TwoTracks() {
    return TestDisc{1, 0, RedBook(7, 45, 12), {RedBook(0, 2, 0), RedBook(3, 10, 37)}, 1000, 2048};
  }
};

TEST_F(DiscTableTest, WorkedExample) {
  Hold(TwoTracks());
  // Starts at 2 s and 190 s have digit sums 2 and 10, together 12 or 0c. From 2 s to the lead-out
  // at 465 s is 463 s, or 01cf, and the last byte is the track count, 02.
  EXPECT_EQ(CddbIdText(), "0c01cf02");
  EXPECT_EQ(DiscTable.NumTracks, 2);
  const TrackEntry& t1 = DiscTable.Tracks[1];
  EXPECT_EQ(t1.StartMin, 0);
  EXPECT_EQ(t1.StartSec, 2);
  EXPECT_EQ(t1.LenMin, 3);
  EXPECT_EQ(t1.LenSec, 8);
  EXPECT_EQ(t1.EndMin, 3);
  EXPECT_EQ(t1.EndSec, 10);
  const TrackEntry& t2 = DiscTable.Tracks[2];
  EXPECT_EQ(t2.Start, RedBook(3, 10, 37));
  // A length comes from whole frames: the lead-out at 34,887 less the start at 14,287, divided by
  // 75 and rounded down. Subtracting the rounded times, 7:45 less 3:10, would give 4:35 instead of
  // 4:34.
  EXPECT_EQ(t2.LenMin, 4);
  EXPECT_EQ(t2.LenSec, 34);  // 20,600 frames: 274 s, not 275
  EXPECT_EQ(t2.EndMin, 7);
  EXPECT_EQ(t2.EndSec, 45);
  // The entry after the last track carries the lead-out as its Start only; its minute, second and
  // length fields stay zero.
  const TrackEntry& leadOut = DiscTable.Tracks[3];
  EXPECT_EQ(leadOut.Start, RedBook(7, 45, 12));
  EXPECT_EQ(leadOut.StartMin, 0);
  EXPECT_EQ(leadOut.StartSec, 0);
  EXPECT_EQ(leadOut.LenMin, 0);
  EXPECT_EQ(DiscTable.LeadOut, RedBook(7, 45, 12));
  EXPECT_EQ(DiscTable.SectorSize, 2048);
  EXPECT_EQ(DiscTable.Size, 2048 * 1000);
  // The offset leaves out the 150 frames before 00:02:00: track 2 starts at frame 14,287, and
  // 14,287 - 150 = 14,137.
  EXPECT_EQ(TrackFrameOffset(2), 14137);  // 188 whole seconds and 37 frames
}

TEST_F(DiscTableTest, RequestsInOrderStopFirst) {
  Hold(TwoTracks());
  ReadDiscTable();
  // Counting from 0, requests 3 and 4 belong to the audio test and 5 to 7 fill the table, which is
  // why the disc and track 1 are each asked for twice.
  EXPECT_EQ(drive.Names(),
            (std::vector<std::string>{"CDROMAUDIO_STOPAUDIO", "CDROMDISK_GETSECTORSIZE", "CDROMDISK_GETVOLUMESIZE",
                                      "CDROMAUDIO_GETAUDIODISK", "CDROMAUDIO_GETAUDIOTRACK", "CDROMAUDIO_GETAUDIODISK",
                                      "CDROMAUDIO_GETAUDIOTRACK", "CDROMAUDIO_GETAUDIOTRACK"}));
  EXPECT_EQ(TrackAsked(4), 1);  // the first track is audio: the test needs no more
  EXPECT_EQ(TrackAsked(6), 1);
  EXPECT_EQ(TrackAsked(7), 2);
}

TEST_F(DiscTableTest, DigitSums) {
  EXPECT_EQ(DigitSum(0), 0);
  // A negative number gives 0, not the 10 that its digits would add up to.
  EXPECT_EQ(DigitSum(-19), 0);
  EXPECT_EQ(DigitSum(190), 10);
  EXPECT_EQ(DigitSum(2147483647), 46);
}

// CalcCddbId reads only the table, so the table is built directly here.
std::uint32_t IdForStarts(const std::vector<int>& startSeconds, int leadOutSeconds) {
  // Clears what an earlier call left behind; the second call in a test may have a different number
  // of tracks.
  DiscTable = DiscTableRecord{};
  const int n = static_cast<int>(startSeconds.size());
  for (int i = 1; i <= n; ++i) {
    DiscTable.Tracks[i].StartMin = startSeconds[static_cast<std::size_t>(i - 1)] / 60;
    DiscTable.Tracks[i].StartSec = startSeconds[static_cast<std::size_t>(i - 1)] % 60;
  }
  // CalcCddbId finds the end of the disc in the last track's end time. DiscTable.LeadOut stays 0
  // here and the expected playing time still comes out.
  DiscTable.Tracks[n].EndMin = leadOutSeconds / 60;
  DiscTable.Tracks[n].EndSec = leadOutSeconds % 60;
  DiscTable.NumTracks = n;
  return CalcCddbId(n);
}

TEST_F(DiscTableTest, TopByteIsTheDigitSumModulo255) {
  // Fifteen starts at 1619 s (digit sum 17) total 255; twenty at 1590 s (15) total 300.
  EXPECT_EQ(IdForStarts(std::vector<int>(15, 1619), 2000) >> 24, 0u);
  const std::uint32_t id = IdForStarts(std::vector<int>(20, 1590), 2000);
  // 300 - 255 = 45. Keeping just the low byte of the sum would give 300 - 256 = 44.
  EXPECT_EQ(id >> 24, 45u);
  EXPECT_EQ((id >> 8) & 0xFFFF, 2000u - 1590u);
  EXPECT_EQ(id & 0xFF, 20u);
}

TEST_F(DiscTableTest, OneTrackAudioDiscIsReadWithItsIdentifier) {
  // A CD single: one track at 00:02:00, the lead-out at 40:00:00. Digit sum 2,
  // 2398 seconds of play, one track.
  Hold(TestDisc{1, 1, RedBook(40, 0, 0), {RedBook(0, 2, 0)}});
  EXPECT_TRUE(IsAudioDisc());
  EXPECT_EQ(CddbIdText(), "02095e01");
  EXPECT_EQ(DiscTable.NumTracks, 1);
  EXPECT_EQ(DiscTable.Tracks[1].LenMin, 39);
  EXPECT_EQ(DiscTable.Tracks[1].LenSec, 58);
  EXPECT_EQ(DiscTable.Tracks[2].Start, RedBook(40, 0, 0));
}

TEST_F(DiscTableTest, AudioDiscIsOneWithAnAudioTrack) {
  // As a drive answers them: the control nibble high, the address mode low.
  const std::uint8_t data = TRACK_CONTROL_DATA << 4 | TRACK_ADR_POSITION;
  // Copy permission and pre-emphasis are set in the same nibble as the data bit, yet the track
  // still counts as audio.
  const std::uint8_t audio = (TRACK_CONTROL_COPY_PERMITTED | TRACK_CONTROL_PREEMPHASIS) << 4 | TRACK_ADR_POSITION;
  // The controls list replaces the control byte of the tracks from first onwards; tracks beyond
  // the list keep the simulated disc's own answer. One audio track is enough, and a range whose
  // last number is below its first holds no track.
  const struct {
    std::uint8_t first, last;
    std::vector<std::uint8_t> controls;
    bool audio;
  } cases[] = {{1, 2, {}, true},      {2, 2, {}, true},      {3, 9, {}, true},     {1, 1, {}, true},
               {1, 1, {audio}, true}, {1, 1, {data}, false}, {1, 2, {data}, true}, {1, 2, {data, data}, false},
               {0, 0, {}, false},     {5, 3, {}, false},     {2, 1, {}, false},    {255, 254, {}, false}};
  for (const auto& c : cases) {
    Hold(TestDisc{c.first, c.last, RedBook(40, 0, 0), {RedBook(0, 2, 0), RedBook(20, 0, 0)}});
    // Copied before the answer is replaced, so that the wrapper calls the simulated disc and not
    // itself.
    auto inner = drive.answer;
    drive.answer = [inner, c](ULONG cat, ULONG fn, const std::uint8_t* p, std::uint8_t* data, ULONG len) -> APIRET {
      const APIRET rc = inner(cat, fn, p, data, len);
      // A track number below first gives a negative difference, which turns into a huge index and
      // fails the size check in the next line.
      const std::size_t i = p[CDROM_PARAM_MODE] - c.first;
      // The control byte follows the four bytes of the start address. It is overwritten after the
      // inner answer has run, which would otherwise put its own value back.
      if (Request{cat, fn} == request::AudioTrack && i < c.controls.size()) data[4] = c.controls[i];
      return rc;
    };
    EXPECT_EQ(IsAudioDisc(), c.audio) << int(c.first) << "-" << int(c.last);
    // The wait takes a disc for audio only when the player can read it.
    EXPECT_EQ(ReadDiscTable(), c.audio) << int(c.first) << "-" << int(c.last);
  }
}

TEST_F(DiscTableTest, TrackThatCannotBeAskedIsNoAudioTrack) {
  // A failed track query reads as control 0, which would say audio.
  Hold(TestDisc{1, 1, RedBook(40, 0, 0), {RedBook(0, 2, 0)}});
  auto inner = drive.answer;
  drive.answer = [inner](ULONG cat, ULONG fn, const std::uint8_t* p, std::uint8_t* data, ULONG len) -> APIRET {
    if (Request{cat, fn} == request::AudioTrack) return ERROR_DRV_GENERAL_FAILURE;
    return inner(cat, fn, p, data, len);
  };
  EXPECT_FALSE(IsAudioDisc());
  EXPECT_EQ(CddbIdText(), "00000000");
}

TEST_F(DiscTableTest, FailedReadKeepsOnlyTheSizes) {
  drive.answer = [](ULONG cat, ULONG fn, const std::uint8_t*, std::uint8_t* data, ULONG) -> APIRET {
    const Request r{cat, fn};
    if (r == request::SectorSize) PutLe16(data, 2048);
    if (r == request::VolumeSize) PutLe32(data, 10);
    return r == request::AudioDisc ? ERROR_DRV_NOT_READY : NO_ERROR;
  };
  // Stale values planted before the read: finding them zero afterwards shows that a failed read
  // clears the table.
  DiscTable.Tracks[5].Start = 1234;
  DiscTable.LeadOut = 99;
  EXPECT_EQ(CddbIdText(), "00000000");
  EXPECT_EQ(DiscTable.SectorSize, 2048);
  // 10 sectors of 2048 bytes. The sizes are asked for before the disc query that fails, so they
  // survive it.
  EXPECT_EQ(DiscTable.Size, 20480);
  EXPECT_EQ(DiscTable.LeadOut, 0u);
  EXPECT_EQ(DiscTable.Tracks[5].Start, 0u);
}

TEST_F(DiscTableTest, SecondReadWithFewerTracksLeavesNoTrace) {
  Hold(TestDisc{1, 0, RedBook(30, 0, 0), {RedBook(0, 2, 0), RedBook(5, 0, 0), RedBook(10, 0, 0), RedBook(20, 0, 0)}});
  ASSERT_TRUE(ReadDiscTable());
  Hold(TwoTracks());
  ASSERT_TRUE(ReadDiscTable());
  EXPECT_EQ(DiscTable.NumTracks, 2);
  EXPECT_EQ(DiscTable.Tracks[3].Start, RedBook(7, 45, 12));
  EXPECT_EQ(DiscTable.Tracks[4].Start, 0u);
  // The first disc had 20 here, the minute at which its track 4 started.
  EXPECT_EQ(DiscTable.Tracks[3].EndMin, 0);
}

TEST_F(DiscTableTest, FailedTrackQueryStoresWhatItComputes) {
  TestDisc disc = TwoTracks();
  Hold(disc);
  auto inner = drive.answer;
  drive.answer = [inner](ULONG cat, ULONG fn, const std::uint8_t* p, std::uint8_t* data, ULONG len) -> APIRET {
    // Only track 2 fails. Track 1 still answers as audio, so the read as a whole succeeds.
    if (Request{cat, fn} == request::AudioTrack && p[CDROM_PARAM_MODE] == 2) return ERROR_DRV_GENERAL_FAILURE;
    return inner(cat, fn, p, data, len);
  };
  ASSERT_TRUE(ReadDiscTable());
  EXPECT_EQ(DiscTable.Tracks[2].Start, 0u);
  EXPECT_EQ(DiscTable.Tracks[1].LenMin, 0);
  // The failed track counts as starting at frame 0, so the length is (0 - 150) / 75 = -2. Lengths
  // are signed and are not clamped.
  EXPECT_EQ(DiscTable.Tracks[1].LenSec, -2);  // from 00:02 back to 00:00
}

TEST_F(DiscTableTest, DiscNumberedFromAnotherTrackFillsEntriesFromOne) {
  // Tracks 4 and 5 of a disc: two tracks, each asked for by its own number.
  Hold(TestDisc{4, 5, RedBook(20, 0, 0), {RedBook(10, 0, 0), RedBook(15, 0, 0)}});
  ASSERT_TRUE(ReadDiscTable());
  EXPECT_EQ(DiscTable.NumTracks, 2);
  EXPECT_EQ(DiscTable.Tracks[1].Start, RedBook(10, 0, 0));
  EXPECT_EQ(DiscTable.Tracks[2].Start, RedBook(15, 0, 0));
  EXPECT_EQ(DiscTable.Tracks[3].Start, RedBook(20, 0, 0));
  // Request 4 was the audio test's track query; 6 and 7 are the table's, and they carry the disc's
  // own numbers although the entries count from 1.
  EXPECT_EQ(TrackAsked(6), 4);
  EXPECT_EQ(TrackAsked(7), 5);
  // Digit sums 6 (600 s) + 9 (900 s); time 1200 - 600 s; 2 tracks.
  EXPECT_EQ(CalcCddbId(2), (15u << 24) | (600u << 8) | 2u);
}

TEST_F(DiscTableTest, DrivesReportingImpossibleTracksStayInsideTheTable) {
  const struct {
    std::uint8_t first, last;
    // The count is last - first + 1, held to 100: 1 to 255 gives 100, 150 to 200 gives 51. The
    // lead-out then goes into the entry after the last one kept, at most 101.
    int tracks;
    bool read;
  } cases[] = {{1, 255, 100, true}, {1, 101, 100, true}, {150, 200, 51, true}, {9, 3, 0, false}, {0, 0, 0, false}};
  for (const auto& c : cases) {
    std::vector<std::uint32_t> starts;
    // An int counter, because an 8-bit one would wrap from 255 to 0 and never pass a last track of
    // 255.
    for (int t = c.first; t <= c.last; ++t) starts.push_back(RedBook(t / 2, (t % 2) * 30, 0));
    Hold(TestDisc{c.first, c.last, RedBook(99, 0, 0), starts});
    DiscTable.Tracks[kTrackEntries].Start = 0;
    EXPECT_EQ(ReadDiscTable(), c.read) << int(c.first) << "-" << int(c.last);
    EXPECT_EQ(DiscTable.NumTracks, c.tracks);
    if (c.tracks > 0) {
      EXPECT_EQ(DiscTable.Tracks[c.tracks + 1].Start, RedBook(99, 0, 0));
    }
    EXPECT_EQ(DiscTable.Tracks[0].Start, 0u) << "entry 0 is never written";
    CddbIdText();
  }
}

TEST_F(DiscTableTest, SizeOfADvdDoesNotOverflow) {
  // 2,298,496 sectors of 2048 bytes: 4.7 GB, more than 32 bits hold.
  Hold(TestDisc{1, 0, RedBook(7, 45, 12), {RedBook(0, 2, 0), RedBook(3, 10, 37)}, 2298496, 2048});
  ReadDiscTable();
  // Size keeps the low 32 bits of the byte count: 4,707,319,808 - 4,294,967,296 = 412,352,512. The
  // expected product is formed in 64 bits and narrowed afterwards.
  EXPECT_EQ(DiscTable.Size, static_cast<std::int32_t>(static_cast<std::uint32_t>(2298496ULL * 2048ULL)));
}

// The identifier against libdiscid's freedb identifier over random tables of
// contents.
TEST_F(DiscTableTest, MatchesLibdiscidOverRandomDiscs) {
  // A fixed seed, so a failing round can be repeated with the same standard library.
  std::mt19937 random(20261222);
  DiscId* reference = discid_new();
  for (int round = 0; round < 3000; ++round) {
    // Each disc a moment after the last, as in a drive; and the recording
    // drive keeps this round's requests only.
    clock.AdvanceTo(clock.NowMs() + 1);
    drive.Clear();
    const int tracks = 1 + static_cast<int>(random() % 99);  // one-track discs too
    // Leaves at least 75 frames for each track and stays below 90 minutes (405,000 frames). The
    // search for distinct starts below relies on that room to finish.
    const int leadOut = 150 + tracks * 75 + static_cast<int>(random() % (90 * 4500 - tracks * 75 - 150));
    std::vector<int> offsets(static_cast<std::size_t>(tracks));
    // Distinct increasing starts between 150 and the lead-out.
    std::vector<int> picks;
    std::uniform_int_distribution<int> pick(151, leadOut - 1);
    while (static_cast<int>(picks.size()) < tracks - 1) {
      const int p = pick(random);
      if (std::find(picks.begin(), picks.end(), p) == picks.end()) picks.push_back(p);
    }
    std::sort(picks.begin(), picks.end());
    // The first start is 150 or 151, so it can equal the smallest pick. The loop below then moves
    // later starts up by a frame: 151 and 151 become 151 and 152.
    offsets[0] = 150 + static_cast<int>(random() % 2);
    for (int i = 1; i < tracks; ++i)
      offsets[static_cast<std::size_t>(i)] =
          std::max(picks[static_cast<std::size_t>(i - 1)], offsets[static_cast<std::size_t>(i - 1)] + 1);
    if (offsets.back() >= leadOut) continue;
    TestDisc disc;
    // Frames to minute, second and frame at 75 frames a second: 34,887 becomes 7, 465 % 60 = 45
    // and 12.
    disc.leadOut = RedBook(leadOut / 4500, leadOut / 75 % 60, leadOut % 75);
    for (int o : offsets) disc.starts.push_back(RedBook(o / 4500, o / 75 % 60, o % 75));
    Hold(disc);
    // The layout discid_put expects: the lead-out at index 0, then the start of track n at index
    // n, up to 99.
    int table[100] = {};
    table[0] = leadOut;
    for (int i = 0; i < tracks; ++i) table[i + 1] = offsets[static_cast<std::size_t>(i)];
    ASSERT_EQ(discid_put(reference, 1, tracks, table), 1);
    ASSERT_EQ(CddbIdText(), discid_get_freedb_id(reference)) << "round " << round << ", " << tracks << " tracks";
  }
  discid_free(reference);
}

}  // namespace
