/*
 * Checks that a watch placed between a player and its drive learns the disc from the player's own
 * queries and passes it to the title line. The player opens a device through TitleWatch, which
 * works over a TableWatch on the drive; once the disc query and the track queries have succeeded,
 * the line holds a key with the disc's identifier, offsets and length. Plays then set the current
 * track, and an eject or a changed disc clears the line. Expected identifiers are checked against
 * libdiscid.
 */
#include "host/setup/title_watch.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "host/drive/forwarding_device.h"
#include "host/drive/virtual_drive.h"
#include "host/titles/musicbrainz_disc_id.h"
#include "host/titles/title_cells.h"
#include "os2/backends.h"
#include "tests/doubles/memory_console.h"
#include "tests/doubles/virtual_clock.h"

namespace {

using host::DiscToc;

// A virtual drive holding a disc, with the titles it carries and a track
// whose query fails, as the test sets them.
class HeldDrive : public host::Drive {
 public:
  explicit HeldDrive(DiscToc toc) : disc(host::VirtualDrive::Holding(std::move(toc))) {}
  // A device is wrapped on success only; on failure the caller's pointer is left alone. The
  // wrapper refers back to this drive, so a test can change failingTrack while a handle is open.
  APIRET OpenDevice(std::unique_ptr<host::DriveDevice>& device) override {
    std::unique_ptr<host::DriveDevice> inner;
    const APIRET rc = disc->OpenDevice(inner);
    if (rc == NO_ERROR) device = std::make_unique<Failing>(*this, std::move(inner));
    return rc;
  }
  std::optional<host::DiscTitles> Titles() override { return titles; }

  std::unique_ptr<host::VirtualDrive> disc;
  std::optional<host::DiscTitles> titles;
  // With 0 no query fails, because the tests ask for tracks from 1 up.
  int failingTrack = 0;

 private:
  class Failing : public host::ForwardingDevice {
   public:
    Failing(HeldDrive& drive, std::unique_ptr<host::DriveDevice> inner)
        : ForwardingDevice(std::move(inner)), drive_(drive) {}
    APIRET TrackInfo(std::uint8_t track, host::TrackSummary& t) override {
      if (track == drive_.failingTrack) return ERROR_DRV_GENERAL_FAILURE;
      return inner().TrackInfo(track, t);
    }

   private:
    HeldDrive& drive_;
  };
};

// Starts and lead-out are in frames, 75 to the second. Tracks take their numbers from their
// position, counted from firstTrack.
DiscToc Toc(int firstTrack, const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  DiscToc toc;
  toc.firstTrack = firstTrack;
  for (std::uint32_t start : starts) toc.tracks.push_back({start, 0});
  toc.leadOut = leadOut;
  return toc;
}

// The freedb identifier libdiscid gives a disc numbered from track 1.
std::string LibdiscidId(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  // discid_put expects the lead-out at index 0 and track n's start at index n, hence 100 entries
  // for up to 99 tracks.
  int table[100] = {};
  table[0] = static_cast<int>(leadOut);
  for (std::size_t i = 0; i < starts.size(); ++i) table[i + 1] = static_cast<int>(starts[i]);
  DiscId* disc = discid_new();
  std::string id;
  // The text belongs to the DiscId, so it is copied into id before discid_free. If the table is
  // refused, id stays empty and the comparison fails.
  if (discid_put(disc, 1, static_cast<int>(starts.size()), table) == 1) id = discid_get_freedb_id(disc);
  discid_free(disc);
  return id;
}

// The MusicBrainz id libdiscid gives a table numbered from track 1.
std::string LibdiscidMusicBrainzId(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut) {
  int table[100] = {};
  table[0] = static_cast<int>(leadOut);
  for (std::size_t i = 0; i < starts.size(); ++i) table[i + 1] = static_cast<int>(starts[i]);
  DiscId* disc = discid_new();
  std::string id;
  if (discid_put(disc, 1, static_cast<int>(starts.size()), table) == 1) id = discid_get_id(disc);
  discid_free(disc);
  return id;
}

std::string Hex(std::uint32_t id) {
  // Eight hex digits and the closing NUL; leading zeros are kept so that the text compares with
  // libdiscid's.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

class TitleWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os2::InstallClock(&clock);
    os2::InstallVideo(&screen);
  }
  void TearDown() override {
    // The handle is closed while the clock and screen are still installed.
    device.reset();
    os2::InstallVideo(nullptr);
    os2::InstallClock(nullptr);
  }
  // A watch over the drive, and a handle on it.
  void Watch(HeldDrive& drive) {
    // The old watch goes first, since it was built on the table that the next line replaces. The
    // title line is not replaced, so it still holds the last disc until told that it is gone.
    watch.reset();
    table = std::make_unique<host::TableWatch>(drive);
    watch = std::make_unique<host::TitleWatch>(*table, *table, line);
    ASSERT_EQ(watch->OpenDevice(device), NO_ERROR);
  }
  // The player's read of the table: the disc query, then each track's.
  void ReadTable() {
    // Stops if there is no disc, but goes on past a track whose query fails, as a test below
    // needs.
    host::DiscSummary disc;
    if (device->DiscInfo(disc) != NO_ERROR) return;
    for (int t = disc.firstTrack; t <= disc.lastTrack; ++t) {
      host::TrackSummary track;
      device->TrackInfo(static_cast<std::uint8_t>(t), track);
    }
  }
  std::string AlbumRow() const { return ScreenText(2, host::kAlbumCells.row + 1, 30); }

  VirtualClock clock;
  MemoryScreen screen{80, 25};
  host::TitleLine line;
  std::unique_ptr<host::TableWatch> table;
  std::unique_ptr<host::TitleWatch> watch;
  std::unique_ptr<host::DriveDevice> device;
};

TEST_F(TitleWatchTest, ARealDiscsTableIsHandedOnWithItsCddbIdentifier) {
  // The identifiers can be read by hand. In 370fce16 the last byte, 0x16, is 22 tracks, and the
  // middle 0x0fce is 4046 seconds: the lead-out at 303602 / 75 = 4048, less the first track's
  // start at 2.
  const struct {
    const char* disc;
    std::vector<std::uint32_t> starts;
    std::uint32_t leadOut;
    const char* id;
  } discs[] = {
      {"22 tracks",
       {150,    9700,   25887,  39297,  53795,  63735,  77517,  94877,  107270, 123552, 135522,
        148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750},
       303602,
       "370fce16"},
      {"11 tracks",
       {150, 28615, 51027, 75835, 102620, 121460, 148977, 175697, 204322, 231082, 268002},
       286950,
       "920ef00b"},
      {"10 audio tracks of an enhanced disc",
       {150, 12767, 40487, 63225, 93410, 118115, 151865, 184340, 215260, 247455},
       270335,
       "890e120a"},
  };
  for (const auto& d : discs) {
    HeldDrive drive(Toc(1, d.starts, d.leadOut));
    host::DiscTitles titles;
    titles.title = d.disc;
    drive.titles = titles;
    line.DiscGone();  // the disc before, under another watch
    Watch(drive);
    host::DiscSummary summary;
    ASSERT_EQ(device->DiscInfo(summary), NO_ERROR);
    // Stops one short of the last track, to show that an incomplete table is not handed on.
    for (std::size_t t = 1; t < d.starts.size(); ++t) {
      host::TrackSummary track;
      device->TrackInfo(static_cast<std::uint8_t>(t), track);
    }
    EXPECT_EQ(line.Disc(), nullptr) << d.disc << ": not before the last track";
    host::TrackSummary last;
    device->TrackInfo(static_cast<std::uint8_t>(d.starts.size()), last);
    const host::DiscKey* key = line.Disc();
    ASSERT_NE(key, nullptr) << d.disc;
    EXPECT_EQ(Hex(key->id), d.id) << d.disc;
    EXPECT_EQ(Hex(key->id), LibdiscidId(d.starts, d.leadOut)) << d.disc;
    EXPECT_EQ(key->firstTrack, 1) << d.disc;
    EXPECT_EQ(key->offsets, d.starts) << d.disc;
    EXPECT_EQ(key->seconds, d.leadOut / 75) << d.disc;
    EXPECT_EQ(line.AlbumText(), d.disc) << "the titles the disc carries";
    device.reset();
  }
}

TEST_F(TitleWatchTest, ADiscNumberedFromAnotherTrackKeepsItsNumbers) {
  HeldDrive drive(Toc(4, {150, 15000}, 30000));
  Watch(drive);
  ReadTable();
  ASSERT_NE(line.Disc(), nullptr);
  EXPECT_EQ(line.Disc()->firstTrack, 4);
  EXPECT_EQ(line.Disc()->offsets, (std::vector<std::uint32_t>{150, 15000}));
  // Digit sums 2 (2 s) and 2 (200 s); 400 - 2 s; 2 tracks.
  EXPECT_EQ(line.Disc()->id, (4u << 24) | (398u << 8) | 2u);
}

TEST_F(TitleWatchTest, AFailedTrackQueryHandsNothingUntilTheTableIsReadWhole) {
  HeldDrive drive(Toc(1, {150, 15000, 30000}, 45000));
  drive.failingTrack = 2;
  Watch(drive);
  ReadTable();
  // Tracks 1 and 3 did answer, but a table with a hole in it is not handed on. The next read uses
  // the same handle with the failure switched off.
  EXPECT_EQ(line.Disc(), nullptr);
  drive.failingTrack = 0;
  ReadTable();
  ASSERT_NE(line.Disc(), nullptr) << "the same disc read again, whole";
  EXPECT_EQ(line.Disc()->offsets, (std::vector<std::uint32_t>{150, 15000, 30000}));
}

TEST_F(TitleWatchTest, APlayNamesTheTrackItStartsIn) {
  HeldDrive drive(Toc(1, {150, 15000, 30000}, 45000));
  Watch(drive);
  ASSERT_EQ(device->Play(15000, 30000), NO_ERROR);
  EXPECT_EQ(line.Track(), 0) << "no table read yet";
  ReadTable();
  // A track runs up to the frame before the next one starts, so 29999 is still track 2. The last
  // entry, 30000 + 1125, lies 15 seconds into track 3.
  const struct {
    std::uint32_t from;
    int track;
  } plays[] = {{150, 1}, {15000, 2}, {29999, 2}, {30000 + 75 * 15, 3}};
  for (const auto& p : plays) {
    ASSERT_EQ(device->Play(p.from, 45000), NO_ERROR);
    EXPECT_EQ(line.Track(), p.track) << p.from;
  }
  // The start lies beyond the lead-out at 45000.
  EXPECT_NE(device->Play(50000, 60000), NO_ERROR);
  EXPECT_EQ(line.Track(), 3) << "a play the drive refuses names nothing";
}

TEST_F(TitleWatchTest, ADiscThatGoesIsWiped) {
  const char* const ways[] = {"removed", "ejected", "another disc"};
  for (const char* way : ways) {
    HeldDrive drive(Toc(1, {150, 15000}, 30000));
    host::DiscTitles titles;
    titles.title = "Held";
    drive.titles = titles;
    Watch(drive);
    ReadTable();
    // The album text is looked for on the screen after Idle has run, here and again once the disc
    // has gone.
    line.Idle();
    ASSERT_EQ(AlbumRow().substr(0, 4), "Held") << way;
    const std::string w = way;
    if (w == "removed") drive.disc->Remove();
    // An eject goes through the watched device, so the line is cleared at once. The other two
    // changes are made on the drive itself, and the test looks for their effect after the next
    // disc query.
    if (w == "ejected") {
      ASSERT_EQ(device->Eject(), NO_ERROR);
      EXPECT_EQ(line.Disc(), nullptr) << "at the eject";
    }
    if (w == "another disc") {
      drive.disc->Remove();
      // Both discs have two tracks, so the track count cannot tell them apart; the second start
      // and the lead-out differ.
      drive.disc->Insert(Toc(1, {150, 20000}, 40000));
    }
    host::DiscSummary summary;
    device->DiscInfo(summary);
    EXPECT_EQ(line.Disc(), nullptr) << way;
    line.Idle();
    EXPECT_EQ(AlbumRow(), std::string(30, ' ')) << way;
    device.reset();
  }
}

// An enhanced CD is known to MusicBrainz by its audio session: the data
// track left out, the lead-out 11,400 frames before it. Its CDDB
// identifier stays the whole disc's.
TEST_F(TitleWatchTest, AnEnhancedCdsMusicBrainzIdIsItsAudioSessions) {
  const std::vector<std::uint32_t> audio = {150, 20000, 45000};
  // In the first case the data track starts at 76400, and 76400 - 11400 gives the audio lead-out
  // 65000. In the second it starts at 54000; taking off 11400 would give 42600, before the last
  // audio track's start at 45000, so the data track's own start is expected instead.
  const struct {
    const char* what;
    std::uint32_t data;          // the data track's start, 0: none
    std::uint32_t audioLeadOut;  // what MusicBrainz takes for the lead-out
  } cases[] = {
      {"an enhanced CD", 45000 + 20000 + 11400, 45000 + 20000},
      {"an image without the session's gap", 45000 + 9000, 45000 + 9000},
      {"an audio disc", 0, 80000},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> starts = audio;
    if (c.data != 0) starts.push_back(c.data);
    DiscToc toc = Toc(1, starts, 80000);
    // Toc gives tracks a control of 0, so the data track is marked here, before the drive takes
    // its copy of the table.
    if (c.data != 0) toc.tracks.back().control = TRACK_CONTROL_DATA;
    HeldDrive drive(toc);
    line.DiscGone();
    Watch(drive);
    ReadTable();
    const host::DiscKey* key = line.Disc();
    ASSERT_NE(key, nullptr) << c.what;
    EXPECT_EQ(key->lastTrackData, c.data != 0) << c.what;
    EXPECT_EQ(Hex(key->id), LibdiscidId(starts, 80000)) << c.what << ": the CDDB identifier is the whole disc's";
    host::MusicBrainzDisc disc;
    std::string why;
    ASSERT_TRUE(host::MusicBrainzDiscOf(*key, disc, why)) << c.what << ": " << why;
    EXPECT_EQ(disc.id, LibdiscidMusicBrainzId(audio, c.audioLeadOut)) << c.what;
    // The first and last track numbers lead the text: still 3 when a fourth, data track is on the
    // disc.
    EXPECT_EQ(disc.toc.substr(0, 4), "1 3 ") << c.what << ": " << disc.toc;
    device.reset();
  }
}

}  // namespace
