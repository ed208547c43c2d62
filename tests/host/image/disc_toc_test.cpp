/*
 * Checks how a cue sheet or a .toc file, together with the audio files it names, becomes a table
 * of track starts and a lead-out, and how such a table is judged. Positions are in frames, 75 to
 * the second, and the first track of a disc starts at frame 150. The loading tests make their own
 * folder, write the audio files and then the sheet, call host::LoadDiscImage and compare the
 * starts and the lead-out with sums worked by hand. The last two tests need no files and go
 * straight to host::DemoDisc and host::TocProblem.
 */
#include "host/image/disc_toc.h"

#include <gtest/gtest.h>

#include "tests/host/image/image_fixture.h"

namespace {

using host::DiscToc;

// Reduces the table to its starts, so that one comparison covers both the number of tracks and
// where they stand.
std::vector<std::uint32_t> Starts(const DiscToc& toc) {
  std::vector<std::uint32_t> s;
  for (const auto& t : toc.tracks) s.push_back(t.start);
  return s;
}

TEST(CueSheet, OneBinaryFileCountsFramesFromTheLeadIn) {
  ImageFolder dir;
  dir.Raw("disc.bin", 20000);
  const std::string cue = dir.Write("disc.cue",
                                    "FILE \"disc.bin\" BINARY\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n"
                                    "  TRACK 03 AUDIO\n    INDEX 01 02:30:10\n");
  std::string error;
  auto toc = host::LoadDiscImage(cue, error);
  ASSERT_TRUE(toc) << error;
  // 01:00:00 is 60 * 75 = 4500 frames and 02:30:10 is 150 * 75 + 10 = 11260, each counted from the
  // 150 frames before the first track.
  EXPECT_EQ(Starts(*toc), (std::vector<std::uint32_t>{150, 150 + 4500, 150 + 11260}));
  EXPECT_EQ(toc->leadOut, 150u + 20000u);
  EXPECT_TRUE(toc->tracks[0].audio());
}

TEST(CueSheet, PregapIsSilenceOutsideTheFileAndIndexZeroIsInside) {
  ImageFolder dir;
  dir.Raw("disc.bin", 20000);
  const std::string cue = dir.Write("disc.cue",
                                    "FILE \"disc.bin\" BINARY\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 01:00:00\n"
                                    "  TRACK 03 AUDIO\n    INDEX 00 02:00:00\n    INDEX 01 02:02:00\n");
  std::string error;
  auto toc = host::LoadDiscImage(cue, error);
  ASSERT_TRUE(toc) << error;
  // Track 2 and everything after it move by the 150-frame pre-gap; track 3
  // starts at its INDEX 01.
  EXPECT_EQ(Starts(*toc), (std::vector<std::uint32_t>{150, 150 + 150 + 4500, 150 + 150 + 9150}));
  // The PREGAP lengthens the disc by 150 frames that the file does not hold, while the two seconds
  // after INDEX 00 are already among its 20000 sectors and add nothing.
  EXPECT_EQ(toc->leadOut, 150u + 150u + 20000u);
}

TEST(CueSheet, SeveralSoundFilesFollowEachOther) {
  ImageFolder dir;
  dir.Sound("one.wav", 44100 * 10);                                             // 750 frames
  dir.Sound("two.flac", 44100 * 5 + 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);  // 412.5 frames: 413
  dir.Sound("three.aiff", 588 * 100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);        // 100 frames
  const std::string cue = dir.Write("album.cue",
                                    "PERFORMER \"Someone\"\n"
                                    "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "FILE \"two.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                    "FILE \"three.aiff\" AIFF\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
                                    "    INDEX 01 00:00:50\n");
  std::string error;
  auto toc = host::LoadDiscImage(cue, error);
  ASSERT_TRUE(toc) << error;
  // Track 2 starts at 150 + 750 = 900. Track 3 is placed after the rounded-up 413 frames of the
  // second file and then 50 frames in, at its INDEX 01.
  EXPECT_EQ(Starts(*toc), (std::vector<std::uint32_t>{150, 900, 900 + 413 + 50}));
  EXPECT_EQ(toc->leadOut, 900u + 413u + 100u);
}

TEST(CueSheet, DataTrackAndFlagsSetTheControlNibble) {
  ImageFolder dir;
  dir.Raw("mixed.bin", 10000);
  const std::string cue = dir.Write("mixed.cue",
                                    "FILE \"mixed.bin\" BINARY\n"
                                    "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    INDEX 01 00:40:00\n");
  std::string error;
  auto toc = host::LoadDiscImage(cue, error);
  ASSERT_TRUE(toc) << error;
  EXPECT_FALSE(toc->tracks[0].audio());
  // PRE sets bit 0x1 and DCP sets bit 0x2; the data bit 0x4 stays clear, so track 2 is still
  // audio.
  EXPECT_EQ(toc->tracks[1].control, 0x3);
}

TEST(CueSheet, BadSheetsAreNoDisc) {
  ImageFolder dir;
  // 100 sectors last a second and a third, so a start at 00:05:00, frame 375, lies past the end.
  dir.Raw("short.bin", 100);
  std::string many;
  for (int t = 1; t <= 100; ++t) {
    char line[80];
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n", t, t / 2);
    many += line;
  }
  dir.Raw("long.bin", 100000);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"missing file", "FILE \"none.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
      {"no tracks", "FILE \"short.bin\" BINARY\n"},
      {"not a cue sheet",
       "\x7f"
       "ELF\x01\x02 garbage {{{"},
      {"start past the file's end",
       "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n"},
      {"100 tracks", "FILE \"long.bin\" BINARY\n" + many},
      {"no INDEX 01", "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(host::LoadDiscImage(dir.Write("bad.cue", c.text), error)) << c.name;
    // A refusal must come with a reason, not just an empty result.
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  EXPECT_FALSE(host::LoadDiscImage(dir.Path("absent.cue"), error));
}

TEST(TocFile, CdrdaoTocThroughTheDrivesLoader) {
  ImageFolder dir;
  dir.Raw("a.bin", 7500);
  const std::string toc = dir.Write("a.toc",
                                    "CD_DA\n"
                                    "TRACK AUDIO\nFILE \"a.bin\" 0 01:00:00\n"
                                    "TRACK AUDIO\nFILE \"a.bin\" 01:00:00 00:40:00\n");
  std::string error;
  auto disc = host::LoadDiscImage(toc, error);
  ASSERT_TRUE(disc) << error;
  EXPECT_EQ(Starts(*disc), (std::vector<std::uint32_t>{150, 150 + 4500}));
  // The two FILE lengths, 4500 and 3000 frames, use up the 7500 sectors exactly.
  EXPECT_EQ(disc->leadOut, 150u + 7500u);
}

TEST(DemoDisc, ADozenTracksOfAFewMinutes) {
  const DiscToc demo = host::DemoDisc();
  EXPECT_EQ(demo.tracks.size(), 12u);
  EXPECT_EQ(demo.tracks[0].start, 150u);
  EXPECT_EQ(host::TocProblem(demo), "");
  // A length is the distance to the next start, so the loop stops one short and the last track is
  // not measured.
  for (std::size_t i = 0; i + 1 < demo.tracks.size(); ++i) {
    const auto length = demo.tracks[i + 1].start - demo.tracks[i].start;
    // The bounds are 9000 and 31500 frames, two and seven minutes.
    EXPECT_GE(length, 2u * 60 * 75);
    EXPECT_LE(length, 7u * 60 * 75);
  }
}

TEST(TocProblem, ImpossibleTablesOfContents) {
  DiscToc toc;
  // A table without tracks is a fault by itself.
  EXPECT_NE(host::TocProblem(toc), "");
  toc.tracks = {{150, 0}, {5000, 0}};
  toc.leadOut = 4000;
  EXPECT_EQ(host::TocProblem(toc), "lead-out before the last track's start");
  toc.leadOut = 9000;
  EXPECT_EQ(host::TocProblem(toc), "");
  // Two tracks with one start would leave the first with no length.
  toc.tracks = {{150, 0}, {150, 0}};
  EXPECT_NE(host::TocProblem(toc), "");
  // The 100 entries also share a start, so the text expected below requires that the count is
  // reported ahead of the order.
  toc.tracks.assign(100, {150, 0});
  EXPECT_EQ(host::TocProblem(toc), "more than 99 tracks");
}

}  // namespace
