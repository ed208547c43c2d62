// What the bus is shown, learnt from the player's requests alone: the whole
// program plays on the virtual drive with the watch between them.
#include <gtest/gtest.h>

#include <functional>

#include "host/bus/player_watch.h"
#include "host/drive/table_watch.h"
#include "tests/scenario/scenario.h"

namespace {

constexpr std::uint64_t kPlayStart = 32;

// The scenario's virtual drive, borrowed.
class Borrowed : public host::Drive {
 public:
  explicit Borrowed(host::Drive& drive) : drive_(drive) {}
  APIRET OpenDevice(std::unique_ptr<host::DriveDevice>& device) override { return drive_.OpenDevice(device); }

 private:
  // Held by reference: the watch owns this wrapper and destroys it, while the disc behind it stays
  // with the fixture and must outlive both.
  host::Drive& drive_;
};

class BusWatch : public Scenario {
 protected:
  void SetUp() override {
    Scenario::SetUp();
    board = std::make_shared<host::BusBoard>();
    table = std::make_unique<host::TableWatch>(std::make_unique<Borrowed>(*disc));
    watch = std::make_unique<host::PlayerWatch>(std::make_unique<Borrowed>(*table), *table, board, [](int track) {
      return host::ShownTitles{"", "", "T" + std::to_string(track), ""};
    });
    drive.SetInner(watch.get());
  }
  void TearDown() override {
    drive.SetInner(disc.get());
    Scenario::TearDown();
  }
  void ViewAt(std::uint64_t t, host::PlayerView* out) {
    clock.At(t, [this, out] { *out = board->View(); });
  }

  std::shared_ptr<host::BusBoard> board;
  std::unique_ptr<host::TableWatch> table;
  std::unique_ptr<host::PlayerWatch> watch;
};

TEST_F(BusWatch, FollowsTracksPausesVolumeSeeksAndTheDisc) {
  const host::DiscToc toc = DiscOf(3, 60);
  host::PlayerView waiting, first, second, paused, pausedNext, resumed, louder, sought, ejected;
  ViewAt(20, &waiting);
  clock.At(100, [&] { Hold(toc); });
  ViewAt(1000, &first);
  keyboard.Press(2000, keys::Right());
  ViewAt(2500, &second);
  keyboard.Press(3000, keys::Space());
  ViewAt(3500, &paused);
  host::HeadSample pausedHead;
  // Taken at the same instant as the paused view, 500 ms after the pause: a head still moving
  // would stand about 37 frames further on, outside the 5 allowed below.
  clock.At(3500, [&] { pausedHead = board->Head(); });
  keyboard.Press(4000, keys::Right());  // plays track 3, and the player stays paused
  ViewAt(4500, &pausedNext);
  keyboard.Press(5000, keys::Space());
  ViewAt(5500, &resumed);
  keyboard.Press(6000, keys::Up());
  ViewAt(7000, &louder);
  keyboard.Press(8000, keys::AltRight());
  ViewAt(8500, &sought);
  keyboard.Press(9000, keys::Char('E'));
  ViewAt(9500, &ejected);
  keyboard.Press(10000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);

  EXPECT_EQ(waiting.status, host::PlaybackStatus::Stopped);
  EXPECT_EQ(waiting.track, 0);
  EXPECT_EQ(first.status, host::PlaybackStatus::Playing);
  EXPECT_EQ(first.track, 1);
  EXPECT_EQ(first.tracks, 3);
  EXPECT_EQ(first.trackStart, toc.tracks[0].start);
  // Track 1 ends at the very frame where track 2 starts.
  EXPECT_EQ(first.trackEnd, toc.tracks[1].start);
  EXPECT_EQ(first.titles.title, "T1");
  EXPECT_EQ(first.volume, 100);
  EXPECT_EQ(first.seeks, 0u) << "the first play is no seek";
  EXPECT_EQ(second.track, 2);
  EXPECT_EQ(second.titles.title, "T2");
  EXPECT_EQ(second.seeks, first.seeks) << "a track change is no seek";
  EXPECT_EQ(paused.status, host::PlaybackStatus::Paused);
  EXPECT_FALSE(pausedHead.moving);
  // Paused a second into track 2, after a refresh that may be half a second old.
  EXPECT_NEAR(static_cast<double>(pausedHead.frame), toc.tracks[1].start + 75.0, 5.0);
  EXPECT_EQ(pausedNext.status, host::PlaybackStatus::Paused) << "the player's own pause holds";
  EXPECT_EQ(pausedNext.track, 3);
  EXPECT_EQ(resumed.status, host::PlaybackStatus::Playing);
  EXPECT_EQ(louder.volume, 105);
  EXPECT_EQ(sought.track, 3);
  // resumed was taken before the volume key, so a rise of exactly one also shows that Up is not
  // counted as a seek.
  EXPECT_EQ(sought.seeks, resumed.seeks + 1);
  EXPECT_EQ(ejected.status, host::PlaybackStatus::Stopped);
  EXPECT_EQ(ejected.track, 0);
  EXPECT_EQ(ejected.volume, 105) << "the player's volume outlasts the disc";
}

// A disc numbered from another track than 1 is shown by its numbers: the
// titles (keyed by number, as every source keys them) and the track's
// bounds are the track's the player plays. Two such discs, one after the
// other.
TEST_F(BusWatch, ADiscNumberedFromAnyTrackIsShownByItsNumbers) {
  const int firsts[] = {2, 4};
  host::DiscToc tocs[2];
  host::PlayerView shown[2], next[2];
  host::DiscKey keys[2];
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t at = 100 + 5000 * static_cast<std::uint64_t>(i);
    tocs[i] = DiscOf(3, 60);
    tocs[i].firstTrack = firsts[i];
    clock.At(at, [this, &tocs, i] { Hold(tocs[i]); });
    ViewAt(at + 1000, &shown[i]);
    keyboard.Press(at + 2000, keys::Right());
    ViewAt(at + 2500, &next[i]);
    clock.At(at + 2500, [this, &keys, i] {
      if (table->Key()) keys[i] = *table->Key();
    });
    keyboard.Press(at + 3000, keys::Char('E'));
  }
  keyboard.Press(11000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  // Where on the disc each view is: the number of the track whose start
  // it names, counted from the disc's first.
  const auto numberAt = [](const host::DiscToc& toc, std::uint32_t start) {
    for (std::size_t t = 0; t < toc.tracks.size(); ++t)
      if (toc.tracks[t].start == start) return toc.firstTrack + static_cast<int>(t);
    return -1;
  };
  for (int i = 0; i < 2; ++i) {
    const int first = firsts[i];
    for (const host::PlayerView* view : {&shown[i], &next[i]}) {
      EXPECT_EQ(view->track, numberAt(tocs[i], view->trackStart)) << first;
      EXPECT_EQ(view->titles.title, "T" + std::to_string(view->track)) << first;
      EXPECT_EQ(view->tracks, 3) << first;
      EXPECT_GE(view->track, first) << first;
      EXPECT_LE(view->track, first + 2) << first;
    }
    EXPECT_EQ(next[i].track, shown[i].track == first + 2 ? first : shown[i].track + 1) << first << ": Right";
    EXPECT_EQ(keys[i].firstTrack, first);
  }
}

// The bus's keys reach the player through the waker as the terminal's do:
// a group whose condition holds when the player next sleeps is typed (a
// Right: the next track), one whose condition fails is dropped.
TEST_F(BusWatch, KeysFromTheBusAreTypedOnlyWhileTheirConditionHolds) {
  const host::DiscToc toc = DiscOf(3, 60);
  host::PlayerView before, after, unwanted;
  clock.At(100, [&] { Hold(toc); });
  ViewAt(1000, &before);
  clock.At(1000, [&] { keyboard.Waker().QueueKeys({keys::Right()}, [this] { return board->View().track == 1; }); });
  ViewAt(1500, &after);
  clock.At(1500, [&] { keyboard.Waker().QueueKeys({keys::Right()}, [this] { return board->View().track == 1; }); });
  ViewAt(2000, &unwanted);
  keyboard.Press(3000, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_EQ(before.track, 1);
  EXPECT_EQ(after.track, 2) << "typed: the view said track 1";
  EXPECT_EQ(unwanted.track, 2) << "dropped: the view no longer said track 1";
}

}  // namespace
