/*
 * Runs the player on drives that offer no playable disc and checks the reason a ReasonLine puts on
 * the screen, then checks how FitReason shortens such text by calling it directly. Show puts the
 * line between the recording drive and the drive under test. Each run is scripted beforehand:
 * clock callbacks copy the screen into locals and Alt-X ends the player, so both must be set up
 * before RunPlayer, and the assertions read the copies afterwards.
 */
#include "host/setup/reason_line.h"

#include <gtest/gtest.h>

#include "tests/host/image/image_fixture.h"
#include "tests/scenario/scenario.h"

namespace {

// The text window's row 5 from column 1 on an 80-column screen.
std::string ReasonRow() { return ScreenText(2, 6, 78); }

class ReasonOnScreen : public Scenario {
 protected:
  // The line draws from the idle hook, as in a real run.
  void Show(host::Drive& inner) {
    line = std::make_unique<host::ReasonLine>(inner);
    drive.SetInner(line.get());
    shown = line.get();
    os2::InstallIdle([] { shown->Idle(); });
  }
  void TearDown() override {
    // The idle hook uses shown without a null check, so the pointer is cleared only after the base
    // has torn down.
    Scenario::TearDown();
    shown = nullptr;
  }
  std::unique_ptr<host::ReasonLine> line;
  // Static because the hook's lambda captures nothing; line keeps the ownership.
  static inline host::ReasonLine* shown = nullptr;
};

TEST_F(ReasonOnScreen, TheWaitSaysWhyAndTheRowIsWipedWhenADiscComes) {
  ImageFolder dir;
  const std::string cue =
      dir.Write("album.cue", "FILE \"Album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // Album.bin does not exist yet, so the run starts with a reason to show.
  auto image = host::VirtualDrive::Image(cue);
  Show(*image);
  std::string during, after;
  std::uint8_t attr = 0;
  clock.At(200, [&] {
    during = ReasonRow();
    attr = ScreenAttr(2, 6);
  });
  // The missing file turns up: a second or so later (more if the failed read
  // was slow, as under a sanitizer on a busy machine) a disc, and the row is
  // wiped.
  clock.At(300, [&] { dir.Raw("Album.bin", 4000); });
  clock.At(5000, [&] { after = ReasonRow(); });
  keyboard.Press(5500, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_NE(during.find("album.cue"), std::string::npos) << during;
  EXPECT_EQ(during.size(), 78u) << "cut to the window";
  EXPECT_EQ(attr, 0x17);
  EXPECT_NE(WaitMessage().find("Volume"), std::string::npos) << "the one-track disc plays: " << WaitMessage();
  EXPECT_EQ(after, std::string(78, ' '));
  EXPECT_TRUE(line->NeverPlayable().empty()) << "the drive held a disc";
}

TEST_F(ReasonOnScreen, ADataDiscSaysSo) {
  host::DiscToc toc;
  toc.tracks.push_back({150, TRACK_CONTROL_DATA});
  // 75 frames a second: one 30-second data track from frame 150, lead-out at 2400.
  toc.leadOut = 150 + 30 * 75;
  auto data = host::VirtualDrive::Holding(toc);
  Show(*data);
  std::string during;
  clock.At(300, [&] { during = ReasonRow(); });
  keyboard.Press(600, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  // A match at position 0 means the row starts with the text; the blank after it is row padding,
  // which NeverPlayable does not carry.
  EXPECT_EQ(during.rfind("a data disc ", 0), 0u) << during;
  EXPECT_EQ(line->NeverPlayable(), "a data disc");
}

TEST(FitReason, ANameGivesWayInItsMiddleSoTheVerdictAndTheLineStay) {
  // 58 characters. With 27 before it and 9 after, width 50 leaves 14: six from the front, three
  // dots, five from the end.
  const std::string name = "Some Artist - A Very Long Album Title (Deluxe Edition).cue";
  const std::string reason = "cannot find FILE \"01.wav\" (" + name + " line 12)";
  const struct {
    int width;
    std::string shown;
  } cases[] = {
      {200, reason},
      {static_cast<int>(reason.size()), reason},
      {50, "cannot find FILE \"01.wav\" (Some A...).cue line 12)"},
      {44, "cannot find FILE \"01.wav\" (Som...ue line 12)"},  // the name at its least
      {36, "cannot find FIL... (So...ue line 12)"},            // then the verdict's end
      {10, reason.substr(0, 10)},
      {0, reason},
  };
  for (const auto& c : cases) EXPECT_EQ(host::FitReason(reason, c.width), c.shown) << c.width;
  // With no bracketed name the middle goes: 21 less three dots leaves nine characters at each end.
  EXPECT_EQ(host::FitReason("tray open, and a long story that has no place " + std::string(40, 'x'), 21),
            "tray open...xxxxxxxxx");
}

TEST_F(ReasonOnScreen, ALongReasonIsCutToTheWindowAndRemembered) {
  ImageFolder dir;
  // This file is never written, and its name alone is wider than the row. The two bytes before
  // .cue are one UTF-8 letter, which the screen shows as a question mark.
  const std::string path = dir.Path(std::string(120, 'x') + "\xC3\xA9.cue");
  auto image = host::VirtualDrive::Image(path);
  Show(*image);
  std::string during;
  clock.At(200, [&] { during = ReasonRow(); });
  keyboard.Press(500, keys::AltX());
  ASSERT_EQ(RunPlayer(), 0);
  EXPECT_EQ(during.size(), 78u);
  EXPECT_EQ(during.rfind("no such file (/", 0), 0u) << during;
  EXPECT_EQ(during.substr(during.size() - 6), "?.cue)") << "the name's end stays: " << during;
  EXPECT_NE(during.find("..."), std::string::npos) << during;
  EXPECT_EQ(ScreenChar(80, 6), ScreenChar(80, 5)) << "the frame column is left alone";
  EXPECT_NE(line->NeverPlayable().find("no such file"), std::string::npos) << line->NeverPlayable();
}

}  // namespace
