// What the bus is shown, learnt from the player's requests alone: the whole
// program plays on the virtual drive with the watch between them.
#include <gtest/gtest.h>

#include <functional>

#include "host/bus/player_watch.h"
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
  // Requests then travel from drive through the watch and Borrowed to disc. Each title carries its
  // track number, so a view with another track's title is told apart from a right one.
  void SetUp() override {
    Scenario::SetUp();
    board = std::make_shared<host::BusBoard>();
    watch = std::make_unique<host::PlayerWatch>(std::make_unique<Borrowed>(*disc), board, [](int track) {
      return host::ShownTitles{"", "", "T" + std::to_string(track), ""};
    });
    drive.SetInner(watch.get());
  }
  // The watch dies with this class's members, before those of Scenario, so drive is pointed back
  // at disc while both still exist.
  void TearDown() override {
    drive.SetInner(disc.get());
    Scenario::TearDown();
  }
  // Only schedules the copy: it is made when the clock reaches t during RunPlayer, so out must
  // live until then.
  void ViewAt(std::uint64_t t, host::PlayerView* out) {
    clock.At(t, [this, out] { *out = board->View(); });
  }

  std::shared_ptr<host::BusBoard> board;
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

}  // namespace
