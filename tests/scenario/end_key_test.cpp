#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/drive/faulty_drive.h"
#include "tests/scenario/scenario.h"

namespace {

class EndKey : public Scenario {
 protected:
  std::unique_ptr<host::FaultyDrive> faulty;
};

// What the program is busy with when Alt-X comes.
enum class Busy { TrackKey, Seek, Reread, TrackEnd, FailedPlays, Pause };

const char* NameOf(Busy busy) {
  switch (busy) {
    case Busy::TrackKey:
      return "a track change";
    case Busy::Seek:
      return "a seek";
    case Busy::Reread:
      return "a re-read";
    case Busy::TrackEnd:
      return "a track ending";
    case Busy::FailedPlays:
      return "plays that fail";
    case Busy::Pause:
      return "a pause";
  }
  return "";
}

// One Alt-X at a random moment, 200 times over: in the same instant as a
// command key (whose command drops the keys typed meanwhile), as a short
// track ends, while every play fails, on a drive that fails a share of its
// requests or on one that does not. Each time the program ends within
// 300 ms of the key.
TEST_F(EndKey, ASingleAltXEndsTheProgramWhateverItIsDoing) {
  std::mt19937 random(20261225);
  const Busy kinds[] = {Busy::TrackKey, Busy::Seek, Busy::Reread, Busy::TrackEnd, Busy::FailedPlays, Busy::Pause};
  for (int n = 0; n < 200; ++n) {
    const Busy busy = kinds[random() % std::size(kinds)];
    const bool flaky = random() % 2 == 0;
    drive.Clear();
    drive.Heal();
    // Tracks of one second: a track ends every second.
    const host::DiscToc toc = DiscOf(6, 1);
    Hold(toc);
    faulty = std::make_unique<host::FaultyDrive>(*disc, host::DriveFaults{flaky ? 20 : 0, 0, 1u + n});
    drive.SetInner(faulty.get());
    if (busy == Busy::FailedPlays) drive.Fail(request::Play);

    const std::uint64_t t0 = clock.NowMs();
    std::uint64_t quitAt = t0 + 500 + random() % 5000;
    switch (busy) {
      case Busy::TrackKey:
        keyboard.Press(quitAt, random() % 2 == 0 ? keys::Right() : keys::Left());
        break;
      case Busy::Seek:
        keyboard.Press(quitAt, random() % 2 == 0 ? keys::AltRight() : keys::AltLeft());
        break;
      case Busy::Reread:
        keyboard.Press(quitAt, keys::Char('r'));
        break;
      case Busy::TrackEnd:
        // Just before, at or just after a track's end.
        quitAt = t0 + 32 + 1000 * (1 + random() % 5) - 2 + random() % 5;
        break;
      case Busy::FailedPlays:
      case Busy::Pause:
        break;
    }
    if (busy == Busy::Pause) keyboard.Press(quitAt - 200, keys::Space());
    keyboard.Press(quitAt, keys::AltX());
    keyboard.SetDeadline(quitAt + 2000);
    ASSERT_EQ(RunPlayer(), 0);
    EXPECT_LE(clock.NowMs(), quitAt + 300)
        << "case " << n << ": Alt-X during " << NameOf(busy) << (flaky ? " on a flaky drive" : "");
    EXPECT_EQ(drive.opens, drive.closes) << "case " << n;
    drive.SetInner(disc.get());
  }
}

}  // namespace
