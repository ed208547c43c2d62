// The image readers: cue sheets, cdrdao .toc files and Nero images become
// the same disc, and every damaged or hostile file is a one-line reason.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "host/image/disc_image.h"
#include "host/image/image_readers.h"
#include "host/image/stderr_capture.h"
#include "tests/host/image/image_fixture.h"

namespace {

using host::DiscImage;
using host::SampleFormat;

std::vector<std::uint32_t> Starts(const DiscImage& image) {
  std::vector<std::uint32_t> s;
  for (const auto& t : image.toc.tracks) s.push_back(t.start);
  return s;
}

// Gives the pregaps in track order, in frames. A zero means that the track has none.
std::vector<std::uint32_t> Pregaps(const DiscImage& image) {
  std::vector<std::uint32_t> s;
  for (const auto& d : image.details) s.push_back(d.pregap);
  return s;
}

// Reads an image that must be good and also puts its layout through LayoutProblem. It uses EXPECT
// because ASSERT cannot return from a function with a value. After a failure the caller gets an
// empty DiscImage, so check sizes with ASSERT before indexing into the result.
DiscImage Read(const std::string& path) {
  std::string reason;
  auto image = host::ReadDiscImage(path, reason);
  EXPECT_TRUE(image) << path << ": " << reason;
  EXPECT_EQ(host::LayoutProblem(image.value_or(DiscImage{})), "");
  return image.value_or(DiscImage{});
}

// The counterpart of Read: the file must be refused, and the reason must fit on one line. It
// returns the text so that the caller can compare it whole or look for a part of it.
std::string Reason(const std::string& path) {
  std::string reason;
  auto image = host::ReadDiscImage(path, reason);
  EXPECT_FALSE(image) << path;
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  return reason;
}

// The same disc, as a cue sheet and as something else, has the same table.
void ExpectTwins(const DiscImage& cue, const DiscImage& other) {
  // Only the table and the pregaps are compared, not the layout, because twins may take the same
  // audio from other files, in other pieces or in another byte order.
  EXPECT_EQ(Starts(cue), Starts(other));
  EXPECT_EQ(cue.toc.leadOut, other.toc.leadOut);
  EXPECT_EQ(Pregaps(cue), Pregaps(other));
}

TEST(CueSheetImage, LayoutCoversTheDiscWithFileAndSilence) {
  ImageFolder dir;
  dir.Raw("disc.bin", 9000);
  const auto image = Read(dir.Write("disc.cue",
                                    "FILE \"disc.bin\" MOTOROLA\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 01:00:00\n"
                                    "    INDEX 02 01:10:00\n"));
  // Track 2 starts after the 4500 frames of track 1 and its own 150 frames of PREGAP, at frame
  // 4800.
  EXPECT_EQ(Starts(image), (std::vector<std::uint32_t>{150, 150 + 4500 + 150}));
  ASSERT_EQ(image.details.size(), 2u);
  // The list begins with index 2, since index 1 is the track's start. Its entries are absolute
  // frames: 01:10:00 is 5250 in the file, plus 150 for the lead-in and 150 for the PREGAP, which
  // gives 5550.
  EXPECT_EQ(image.details[1].indexes, (std::vector<std::uint32_t>{150 + 150 + 5250}));
  // The file is split in two by the PREGAP: track 1 from the file, the silence, then the rest of
  // the file.
  ASSERT_EQ(image.layout.size(), 3u);
  EXPECT_EQ(image.layout[0].format, SampleFormat::kRawBigEndian);
  // A frame holds 44100 / 75 = 588 stereo samples, which at 4 bytes each make the 2352 bytes of a
  // raw sector.
  EXPECT_EQ(image.layout[0].samples, 4500u * 588);
  EXPECT_EQ(image.layout[1].format, SampleFormat::kSilence);
  EXPECT_EQ(image.layout[1].samples, 150u * 588);
  // The silence takes no bytes of the file, so track 2 goes on reading at sector 4500 although it
  // stands 150 frames later on the disc.
  EXPECT_EQ(image.layout[2].byteOffset, 4500u * 2352);
  // ExtentAt takes an absolute sample position, not a frame. This one is ten frames into the
  // silence, which runs from frame 4650 to 4800.
  const host::Extent* e = host::ExtentAt(image, (150 + 4500 + 10) * 588u);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->format, SampleFormat::kSilence);
  // The layout begins at frame 150 and ends just before the lead-out, so the frame before the
  // first and the lead-out itself both belong to no extent.
  EXPECT_EQ(host::ExtentAt(image, 149 * 588u), nullptr);
  EXPECT_EQ(host::ExtentAt(image, std::uint64_t{image.toc.leadOut} * 588), nullptr);
}

TEST(CueSheetImage, TitlesCatalogAndIsrcAreKept) {
  ImageFolder dir;
  dir.Raw("disc.bin", 1000);
  const auto image = Read(dir.Write("disc.cue",
                                    "CATALOG 1234567890123\nTITLE \"Album\"\nPERFORMER \"Band\"\n"
                                    "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Song\"\n"
                                    "    ISRC USABC1234567\n    INDEX 01 00:00:00\n"));
  EXPECT_EQ(image.catalog, "1234567890123");
  // TITLE and PERFORMER above the first TRACK describe the album; the same words below a TRACK
  // describe that track.
  EXPECT_EQ(image.cdText.title, "Album");
  EXPECT_EQ(image.cdText.performer, "Band");
  ASSERT_EQ(image.details.size(), 1u);
  EXPECT_EQ(image.details[0].title, "Song");
  EXPECT_EQ(image.details[0].isrc, "USABC1234567");
}

TEST(CueSheetImage, ASoundFileEndsWithTheSilenceOfItsLastPartSector) {
  ImageFolder dir;
  // Ten whole sectors and 100 samples, so the eleventh sector is only begun.
  dir.Sound("a.wav", 588 * 10 + 100);
  const auto image = Read(dir.Write("a.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  EXPECT_EQ(image.toc.leadOut, 150u + 11);
  ASSERT_EQ(image.layout.size(), 2u);
  EXPECT_EQ(image.layout[0].format, SampleFormat::kSoundFile);
  EXPECT_EQ(image.layout[0].samples, 588u * 10 + 100);
  // The remaining 488 samples of the eleventh sector are a separate extent, which keeps the file's
  // extent from running past the samples the file has.
  EXPECT_EQ(image.layout[1].samples, 588u - 100);
}

// Three kinds of mismatch in one sheet: a name in other letter case, a name with another sound
// ending, and a sound file declared BINARY. It also opens with a UTF-8 byte order mark and mixes
// lower-case keywords with CR LF line ends, none of which earns a note.
TEST(CueSheetImage, SheetsAsTheyAreFound) {
  ImageFolder dir;
  dir.Raw("Album.BIN", 1000);
  dir.Sound("two.flac", 588 * 500, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  dir.Sound("three.wav", 588 * 100);
  const auto image = Read(dir.Write("album.cue",
                                    "\xEF\xBB\xBF"
                                    "file \"album.bin\" binary\r\n  track 01 audio\r\n    index 01 00:00:00\r\n"
                                    "FILE \"two.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                    "FILE \"three.wav\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"));
  // The files last 1000, 500 and 100 frames, so the starts are 150, 1150 and 1650 and the lead-out
  // is 1750.
  EXPECT_EQ(Starts(image), (std::vector<std::uint32_t>{150, 1150, 1650}));
  EXPECT_EQ(image.toc.leadOut, 1750u);
  // One note for each file that was not as the sheet said, in the order of the sheet.
  ASSERT_EQ(image.notes.size(), 3u);
  EXPECT_NE(image.notes[0].find("Album.BIN"), std::string::npos) << image.notes[0];
  EXPECT_NE(image.notes[1].find("two.flac"), std::string::npos) << image.notes[1];
  EXPECT_NE(image.notes[2].find("a sound file, not BINARY, read as one (three.wav)"), std::string::npos)
      << image.notes[2];
  ASSERT_EQ(image.layout.size(), 3u);
  // The layout carries the name of the file that was found, not the one in the sheet, as the path
  // has to be opened later.
  EXPECT_EQ(image.layout[1].path, dir.Path("two.flac"));
  // Although the sheet says BINARY, the WAVE file is read as sound; taken as raw sectors, its
  // header would be played as audio.
  EXPECT_EQ(image.layout[2].format, SampleFormat::kSoundFile);
}

TEST(CueSheetImage, NamesWrittenOnWindowsFindTheirFilesWithANote) {
  ImageFolder dir;
  // Neither Sound nor Write makes folders, so this one must exist before a file is put in it.
  std::filesystem::create_directory(dir.Path("Album"));
  dir.Sound("Album/01 - Song.wav", 588 * 10);
  // This file and 04.flac stand beside the sheet and not in Album, so the cases that find them
  // have to give up the folders in the name. 05.wav is nowhere, with any ending, and must be
  // refused.
  dir.Sound("02.wav", 588 * 10);
  dir.Sound("Album/03.wav", 588 * 10);
  dir.Sound("04.flac", 588 * 10, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const struct {
    const char* name;
    const char* found;  // from the folder, or nullptr: not found
  } cases[] = {
      {"Album\\01 - Song.wav", "Album/01 - Song.wav"},           // a folder beside the sheet
      {"D:\\MP3\\Album\\01 - Song.wav", "Album/01 - Song.wav"},  // drive and folders not here dropped
      {"D:\\MP3\\Album\\02.wav", "02.wav"},                      // last, the bare name beside the sheet
      {"\\Album\\02.wav", "02.wav"},
      {"album\\03.WAV", "Album/03.wav"},  // letter case, folders too
      {"C:\\rips\\04.wav", "04.flac"},    // another sound ending
      {"D:\\rips\\05.wav", nullptr},
  };
  for (const auto& c : cases) {
    const std::string sheet = dir.Write(
        "win.cue", std::string("FILE \"") + c.name + "\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    std::string reason;
    const auto image = host::ReadDiscImage(sheet, reason);
    if (c.found == nullptr) {
      EXPECT_FALSE(image) << c.name;
      // The reason must still name the file, so that the user can tell which one is lacking.
      EXPECT_NE(reason.find("05.wav"), std::string::npos) << reason;
      continue;
    }
    ASSERT_TRUE(image) << c.name << ": " << reason;
    EXPECT_EQ(image->layout.at(0).path, dir.Path(c.found)) << c.name;
    ASSERT_EQ(image->notes.size(), 1u) << c.name;
    // The note has to give both names: the one found, in quotes and relative to the sheet's
    // folder, and below it the one written in the sheet, with its backslashes.
    EXPECT_NE(image->notes[0].find(std::string("\"") + c.found + "\""), std::string::npos) << image->notes[0];
    EXPECT_NE(image->notes[0].find(c.name), std::string::npos) << image->notes[0];
  }
}

TEST(CueSheetImage, NamesAreRelativeToTheSheetWhateverTheCurrentFolder) {
  ImageFolder dir;
  std::filesystem::create_directory(dir.Path("sub"));
  dir.Raw("sub/disc.bin", 1000);
  dir.Write("sub/disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // The current folder belongs to the whole process, so it is kept here to be put back.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path("."));
  std::string reason;
  // A relative path to the sheet: disc.bin must be looked for in sub, not in the current folder,
  // where there is no such file.
  auto image = host::ReadDiscImage("sub/disc.cue", reason);
  std::filesystem::current_path("/");
  auto fromRoot = host::ReadDiscImage(dir.Path("sub/disc.cue"), reason);
  // Put back ahead of the ASSERT lines, because a failing ASSERT leaves the test at once and later
  // tests would then run in the root folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(image) << reason;
  ASSERT_TRUE(fromRoot) << reason;
  EXPECT_EQ(image->toc.leadOut, 1150u);
  EXPECT_EQ(fromRoot->toc.leadOut, 1150u);
}

// Each sheet is wrong in one chosen way, and the reason must name that fault, in most cases with
// the line where it stands.
TEST(CueSheetImage, EachFaultHasItsOwnReason) {
  ImageFolder dir;
  // 100 sectors reach to 00:01:25, so the cases that name 00:05:00 or 00:09:00 in this file are
  // past its end.
  dir.Raw("short.bin", 100);
  dir.Sound("high.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000);
  dir.Sound("six.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6);
  std::string many = "FILE \"short.bin\" BINARY\n";
  for (int t = 1; t <= 100; ++t)
    many += "  TRACK " + std::to_string(t) + " AUDIO\n    INDEX 01 00:00:0" + std::to_string(t % 2) + "\n";
  const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  const struct {
    const char* what;
    std::string text;
    // Looked for inside the reason, so an entry may leave out the parts that do not matter to it.
    const char* reason;
  } cases[] = {
      {"missing file", "REM\nREM\nFILE \"Album.WAV\" WAVE\n" + track,
       "cannot find FILE \"Album.WAV\" (bad.cue line 3)"},
      {"no tracks", "FILE \"short.bin\" BINARY\n", "no tracks (bad.cue)"},
      {"binary",
       "\x7f"
       "ELF\x01\x02",
       "not text but a program (bad.cue)"},
      {"a control character in a line", "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\x07\n    INDEX 01 00:00:00\n",
       "a control character, 0x07, in the line (bad.cue line 2)"},
      {"a gap past its file's end",
       "FILE \"short.bin\" BINARY\n" + track +
           "  TRACK 02 AUDIO\n    INDEX 00 00:09:00\nFILE \"short.bin\" BINARY\n"
           "    INDEX 01 00:00:00\n",
       "INDEX 00 of track 2 after the end of its file (bad.cue line 4)"},
      {"a gap FILEs away",
       "FILE \"short.bin\" BINARY\n" + track +
           "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n"
           "FILE \"short.bin\" BINARY\nFILE \"short.bin\" BINARY\n    INDEX 01 00:00:00\n",
       "INDEX 00 and INDEX 01 of track 2 are FILEs apart (bad.cue line 4)"},
      {"an unknown mode before an audio track",
       "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODEx/2xxx\n"
       "    INDEX 01 00:00:10\n  TRACK 03 AUDIO\n    INDEX 01 00:00:20\n",
       "unknown track mode \"MODEX/2XXX\" (bad.cue line 4)"},
      {"a data track first without its file",
       "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"short.bin\" BINARY\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "cannot find FILE \"data.bin\" (bad.cue line 1)"},
      {"a data track in the middle without its file",
       "FILE \"short.bin\" BINARY\n" + track +
           "FILE \"data.bin\" BINARY\n  TRACK 02 MODE1/2352\n"
           "    INDEX 01 00:00:00\nFILE \"short.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
       "cannot find FILE \"data.bin\" (bad.cue line 4)"},
      {"unknown statement", "FILE \"short.bin\" BINARY\nGARBAGE here\n" + track,
       "unknown statement \"GARBAGE\" (bad.cue line 2)"},
      {"start past the end", "FILE \"short.bin\" BINARY\n" + track + "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n",
       "track 2 starts after the end of its file (bad.cue line 4)"},
      {"100 tracks", many, "more than 99 tracks (bad.cue line 200)"},
      {"no INDEX 01", "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n", "track 1 has no INDEX 01"},
      {"a track of zero length", "FILE \"short.bin\" BINARY\n" + track + "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "track 2 does not start after track 1"},
      {"seconds past 59", "FILE \"short.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:99:00\n",
       "\"00:99:00\" is not a time mm:ss:ff (bad.cue line 3)"},
      {"48 kHz", "FILE \"high.wav\" WAVE\n" + track, "48000 Hz, a CD needs 44100 (high.wav)"},
      {"six channels", "FILE \"six.wav\" WAVE\n" + track, "6 channels, a CD has 2 (six.wav)"},
      {"a mode libcue does not know", "FILE \"short.bin\" BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n",
       "unknown track mode \"CDG\" (bad.cue line 2)"},
      {"tracks out of order", "FILE \"short.bin\" BINARY\n" + track + "  TRACK 03 AUDIO\n    INDEX 01 00:00:10\n",
       "TRACK 03 out of order (bad.cue line 4)"},
      {"data in a sound file", "FILE \"high.wav\" WAVE\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       "48000 Hz, a CD needs 44100 (high.wav)"},
      {"only data", "FILE \"short.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", "a data disc"},
  };
  for (const auto& c : cases) {
    // The reader must keep the parser's own complaints off the terminal. googletest allows one
    // capture of stderr at a time, so each CaptureStderr needs its GetCapturedStderr before the
    // next pass; Reason only uses EXPECT and so cannot leave the loop between them.
    testing::internal::CaptureStderr();
    const std::string reason = Reason(dir.Write("bad.cue", c.text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

// The CDDB identifier of an image's table, by the published arithmetic.
std::string CddbId(const DiscImage& image) {
  // The digits of each track's start in whole seconds are added up. Starts at 150, 1050 and 2625
  // are 2, 14 and 35 seconds: 2 + 1 + 4 + 3 + 5 = 15, or 0x0f.
  unsigned sum = 0;
  for (const auto& t : image.toc.tracks)
    for (unsigned n = t.start / 75; n > 0; n /= 10) sum += n % 10;
  // Both ends are cut to whole seconds before the subtraction. Subtracting frames first can come
  // out a second short: frames 225 and 149 give 3 - 1 = 2 seconds, but 76 frames are only one.
  const unsigned seconds = image.toc.leadOut / 75 - image.toc.tracks.front().start / 75;
  // Eight hexadecimal digits and the closing zero.
  char id[9];
  // From the top: one byte of digit sum, two bytes of playing time, one byte of track count. With
  // a sum of 15, 50 - 2 = 48 seconds and 3 tracks this is 0f003003.
  std::snprintf(id, sizeof id, "%08x",
                (sum % 255) << 24 | seconds << 8 | static_cast<unsigned>(image.toc.tracks.size()));
  return id;
}

// EAC's track-by-track layouts: with the gaps appended, a track's INDEX 00
// stands at the end of the file before and its INDEX 01 at the start of
// its own; the disc is the one whose files hold the gaps at their start.
TEST(CueSheetImage, GapsAppendedToTheTrackBeforeLayTheDiscAsItIs) {
  ImageFolder dir;
  // Tracks of 10, 20 and 15 s; track 2 has a pregap of 2 s, track 3 of 1 s.
  dir.Sound("01 - One.wav", 588 * (750 + 150));
  // The 20 s of track 2, then the one-second gap that belongs to track 3.
  dir.Sound("02 - Two.wav", 588 * (1500 + 75));
  dir.Sound("03 - Three.wav", 588 * 1125);
  const auto appended = Read(dir.Write("appended.cue",
                                       "REM DISCID 0F003003\r\nREM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                                       "FILE \"01 - One.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                       "  TRACK 02 AUDIO\r\n    INDEX 00 00:10:00\r\n"
                                       "FILE \"02 - Two.wav\" WAVE\r\n    INDEX 01 00:00:00\r\n"
                                       "  TRACK 03 AUDIO\r\n    INDEX 00 00:20:00\r\n"
                                       "FILE \"03 - Three.wav\" WAVE\r\n    INDEX 01 00:00:00\r\n"));
  // Files of 900, 1575 and 1125 frames follow each other from 150, and each INDEX 01 is at the
  // start of its file: 150, 1050 and 2625, with the lead-out at 3750.
  EXPECT_EQ(Starts(appended), (std::vector<std::uint32_t>{150, 1050, 2625}));
  // The gaps run from INDEX 00 in one file to the end of that file: 900 - 750 = 150 frames, and
  // 1575 - 1500 = 75.
  EXPECT_EQ(Pregaps(appended), (std::vector<std::uint32_t>{0, 150, 75}));
  EXPECT_EQ(appended.toc.leadOut, 3750u);
  EXPECT_EQ(CddbId(appended), "0f003003") << "the sheet's own REM DISCID";
  // Track 2's gap is the end of the first file, its audio the second's start.
  const host::Extent* gap = host::ExtentAt(appended, 900u * 588);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->path, dir.Path("01 - One.wav"));
  // firstSample plus the distance into the extent is the position in the file, however the layout
  // is cut into extents. Disc frame 900 is 750 frames after the start of the disc, where INDEX 00
  // stands in the first file.
  EXPECT_EQ(gap->firstSample + (900u * 588 - gap->at), 750u * 588);
  const host::Extent* two = host::ExtentAt(appended, 1050u * 588);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->path, dir.Path("02 - Two.wav"));
  EXPECT_EQ(two->firstSample + (1050u * 588 - two->at), 0u);

  // The same disc with the gaps at the start of each track's file, as a
  // cue sheet and as a .toc, has the same table.
  dir.Sound("p1.wav", 588 * 750);
  // Here the gap comes first: two seconds, then the 20 s of the track. The total of the three
  // files is the same 3600 frames as before, only divided elsewhere.
  dir.Sound("p2.wav", 588 * (150 + 1500));
  dir.Sound("p3.wav", 588 * (75 + 1125));
  const auto prepended = Read(dir.Write("prepended.cue",
                                        "FILE \"p1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "FILE \"p2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                                        "    INDEX 01 00:02:00\n"
                                        "FILE \"p3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
                                        "    INDEX 01 00:01:00\n"));
  // START says how far into its own audio the track's index 1 lies, which is the .toc way of
  // writing INDEX 00 at 00:00:00 and INDEX 01 later.
  const auto toc = Read(dir.Write("prepended.toc",
                                  "CD_DA\n\nTRACK AUDIO\nTWO_CHANNEL_AUDIO\nFILE \"p1.wav\" 0\n\n"
                                  "TRACK AUDIO\nTWO_CHANNEL_AUDIO\nFILE \"p2.wav\" 0\nSTART 00:02:00\n\n"
                                  "TRACK AUDIO\nTWO_CHANNEL_AUDIO\nFILE \"p3.wav\" 0\nSTART 00:01:00\n"));
  ExpectTwins(appended, prepended);
  ExpectTwins(appended, toc);

  // A hidden first track: the first track's INDEX 00 in a file of its own.
  dir.Sound("00 - pregap.wav", 588 * 300);
  const auto hidden = Read(dir.Write("hidden.cue",
                                     "FILE \"00 - pregap.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                     "FILE \"01 - One.wav\" WAVE\n    INDEX 01 00:00:00\n"));
  // The 300 frames of the gap file come before index 1, so track 1 starts at 150 + 300 = 450. The
  // gap is still laid out from frame 150 and stays playable.
  EXPECT_EQ(Starts(hidden), (std::vector<std::uint32_t>{450}));
  EXPECT_EQ(Pregaps(hidden), (std::vector<std::uint32_t>{300}));
  EXPECT_EQ(hidden.toc.leadOut, 450u + 900);
  EXPECT_EQ(hidden.layout.at(0).path, dir.Path("00 - pregap.wav"));
}

// An enhanced CD whose data session was not read: its data track stays in
// the table, so that the disc's identifiers are right, and is never played.
TEST(CueSheetImage, ATrailingDataTrackKeepsItsPlaceWithoutItsFile) {
  ImageFolder dir;
  // Tracks of 750 and 1500 frames start at 150 and 900 and end at 2400, which is where the data
  // track of the three-track sheets begins.
  dir.Sound("01.wav", 588 * 750);
  dir.Sound("02.wav", 588 * 1500);
  dir.Raw("data.bin", 600);
  const std::string audio =
      "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "FILE \"02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  const struct {
    const char* what;
    std::string sheet;
    // In 0A004603 the middle bytes 0x0046 are 70 seconds; from a first track at 2 s the lead-out
    // is at 72 s, frame 5400. The starts 2, 12 and 32 s have the digit sum 10, or 0x0a, so
    // 0B004603 is not this disc and the data track is given 4 s, 300 frames, instead.
    std::uint32_t leadOut;
    const char* note;  // nullptr: none
  } cases[] = {
      {"EAC's placeholder mode, no file, its end by REM DISCID",
       "REM DISCID 0A004603\n" + audio + "FILE \"03 - Data.wav\" WAVE\n  TRACK 03 MODEx/2xxx\n    INDEX 01 00:00:00\n",
       5400,
       "data track 3 kept in the table, not played: its FILE \"03 - Data.wav\" is not there, its end the one REM "
       "DISCID gives (a.cue line 8)"},
      {"no file and a REM DISCID of another disc",
       "REM DISCID 0B004603\n" + audio + "FILE \"data.iso\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
       2400 + 300, "its FILE \"data.iso\" is not there, its length not known, taken as 4 s (a.cue line 8)"},
      {"a mode not known, its file there",
       audio + "FILE \"data.bin\" BINARY\n  TRACK 03 MODEx/2xxx\n    INDEX 01 00:00:00\n", 2400 + 600,
       "data track 3 kept in the table, not played: mode \"MODEX/2XXX\" not known (a.cue line 8)"},
      {"in the sound file of the audio",
       "FILE \"02.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 00:10:00\n",
       150 + 1500, "data track 2 kept in the table, not played: it stands in a sound file (a.cue line 4)"},
      {"a mixed disc as ever", audio + "FILE \"data.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
       2400 + 600, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = Read(dir.Write("a.cue", c.sheet));
    // back() and front() below need tracks to look at.
    ASSERT_GE(image.toc.tracks.size(), 2u);
    EXPECT_FALSE(image.toc.tracks.back().audio());
    EXPECT_TRUE(image.toc.tracks.front().audio());
    EXPECT_EQ(image.toc.leadOut, c.leadOut);
    // A data track whose mode is known and whose file is there needs no note, and the checks for
    // silence do not apply to it.
    if (c.note == nullptr) {
      EXPECT_TRUE(image.notes.empty());
      continue;
    }
    ASSERT_EQ(image.notes.size(), 1u);
    EXPECT_NE(image.notes[0].find(c.note), std::string::npos) << image.notes[0];
    // Nothing of the data track is a file's audio.
    for (std::uint64_t at = std::uint64_t{image.toc.tracks.back().start} * 588; at < image.toc.leadOut * 588ull;
         at += 588) {
      // One position in each sector from the data track's start to the lead-out. The range must be
      // covered without a hole, but by silence, so that the bytes of a data file never reach the
      // player as sound.
      const host::Extent* e = host::ExtentAt(image, at);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->format, SampleFormat::kSilence);
    }
  }
  // The way back: the identifier worked out from the table must be the one whose playing time
  // fixed the lead-out.
  EXPECT_EQ(CddbId(Read(dir.Write("a.cue", cases[0].sheet))), "0a004603");
}

TEST(CueSheetImage, ALongLineOfGarbageIsOneReasonAndNoFlood) {
  ImageFolder dir;
  dir.Raw("a.bin", 100);
  // The fourth line has over a million characters but no other fault, so only its length can be
  // the reason.
  const std::string sheet =
      dir.Write("flood.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nTITLE " +
                                 std::string(1000000, 'x') + " y\n");
  testing::internal::CaptureStderr();
  // Compared whole, so the reason cannot carry any of the long line with it.
  EXPECT_EQ(Reason(sheet), "longer than 4096 characters (flood.cue line 4)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Unquoted words libcue would complain of a character at a time.
  std::string text = "TITLE an unquoted title\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  while (text.size() < 1000000) text += "    PERFORMER a " + std::string(100, 'z') + "\n";
  // The PERFORMER lines are 117 characters each, far below the line limit, and the loop stops just
  // past 1000000 bytes, under the 1 MiB a sheet may have. The sheet is therefore read, and only
  // the number of its odd lines is large.
  testing::internal::CaptureStderr();
  const auto image = Read(dir.Write("many.cue", text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Without quotes the title is the rest of the line, spaces included.
  EXPECT_EQ(image.cdText.title, "an unquoted title");
}

TEST(StderrCapture, KeepsTheFirstLineAndDropsTheRestWithoutBlocking) {
  // googletest's capture is the outer one and StderrCapture works inside it, so whatever escapes
  // the inner capture shows up in the outer text.
  testing::internal::CaptureStderr();
  std::string first;
  {
    host::StderrCapture capture;
    // Far more than a pipe holds: the writer must not wait for a reader.
    for (int i = 0; i < 20000; ++i) std::fprintf(stderr, "complaint %d about a character\n", i);
    // Finish gives the first line without its line end.
    first = capture.Finish();
  }
  // Written once the inner capture is gone, to show that stderr leads where it did before. The
  // outer text must be this line alone, with none of the 20000.
  std::fprintf(stderr, "after\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
  EXPECT_EQ(first, "complaint 0 about a character");
  {
    host::StderrCapture quiet;
    EXPECT_EQ(quiet.Finish(), "");
  }
  host::StderrCapture longLine;
  // No line end at all: the text kept is cut at 80 characters, so one endless complaint still
  // makes a short reason.
  std::fprintf(stderr, "%s", std::string(500, 'x').c_str());
  EXPECT_EQ(longLine.Finish().size(), 80u);
}

TEST(ImageFiles, OnlyRegularFilesAreRead) {
  ImageFolder dir;
  // Opening a FIFO for reading in the usual way waits for a writer, and none comes here. A reader
  // that did so would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(dir.Path("fifo.cue").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo.toc").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo.nrg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.Path("track.bin").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("folder.cue"));
  std::filesystem::create_directory(dir.Path("folder.bin"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.Path("socket.nrg");
  // sun_path is a small fixed array; this check has to come before the strcpy, which does not look
  // at the size.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  EXPECT_EQ(Reason(dir.Path("fifo.cue")), "not a regular file (fifo.cue)");
  EXPECT_EQ(Reason(dir.Path("fifo.toc")), "not a regular file (fifo.toc)");
  EXPECT_EQ(Reason(dir.Path("fifo.nrg")), "not a regular file (fifo.nrg)");
  EXPECT_EQ(Reason(dir.Path("socket.nrg")), "not a regular file (socket.nrg)");
  EXPECT_EQ(Reason(dir.Path("folder.cue")), "a folder, not a file (folder.cue)");
  // The same rule holds for the files a sheet names, and the reason then names that file and not
  // the sheet.
  EXPECT_EQ(Reason(dir.Write("t.cue", "FILE \"track.bin\" BINARY\n" + track)), "not a regular file (track.bin)");
  EXPECT_EQ(Reason(dir.Write("f.cue", "FILE \"folder.bin\" BINARY\n" + track)), "a folder, not a file (folder.bin)");
  // In a .toc the reason gives both the audio file and the line that asked for it.
  EXPECT_EQ(Reason(dir.Write("t.toc", "TRACK AUDIO\nFILE \"track.bin\" 0\n")),
            "not a regular file (track.bin, t.toc line 2)");
  EXPECT_EQ(Reason(dir.Path("absent.cue")), "not found (absent.cue)");
  EXPECT_EQ(Reason(dir.Write("disc.iso", "")), "not a .cue, .toc or .nrg image (disc.iso)");
  close(sock);
  // A sheet over 1 MiB is not read at all.
  std::filesystem::resize_file(dir.Write("big.cue", ""), 2u << 20);
  // 2u << 20 bytes are 2048 KiB, twice the limit. The size alone decides, as the reason speaks of
  // nothing inside the file.
  EXPECT_EQ(Reason(dir.Path("big.cue")), "2048 KiB, more than a sheet can be, 1024 KiB (big.cue)");
  std::filesystem::resize_file(dir.Write("big.toc", ""), 2u << 20);
  EXPECT_NE(Reason(dir.Path("big.toc")).find("more than a sheet can be"), std::string::npos);
}

// .toc files beside the cue sheets of the same discs.
TEST(TocFileImage, TracksAndLeadOutMatchTheCueSheetTwin) {
  // Each pair describes one disc in both languages, and the tables must agree. The cue sheet gives
  // positions in the file, while the .toc gives a start and a length for each piece of audio.
  ImageFolder dir;
  dir.Raw("a.bin", 9000);
  dir.Raw("b.bin", 3000);
  {
    std::string header(1000, 'h');
    // 1000 bytes of header before the sectors, for the case that skips them with #1000.
    std::ofstream(dir.Path("head.bin"), std::ios::binary) << header << std::string(2352 * 2000, '\0');
  }
  const struct {
    const char* what;
    std::string cue;
    std::string toc;
  } cases[] = {
      {"plain tracks",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 01:00:00\n",
       "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" SWAP 0 01:00:00\nTRACK AUDIO\nFILE \"a.bin\" SWAP 01:00:00 01:00:00\n"},
      {"START inside a track is the pre-gap from the file",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 01:00:00\n"
       "  INDEX 01 01:02:00\n",
       "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 01:00:00\nTRACK AUDIO\nFILE \"a.bin\" 01:00:00 01:00:00\nSTART "
       "00:02:00\n"},
      {"PREGAP is silence before the track",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  PREGAP 00:03:00\n"
       "  INDEX 01 01:00:00\n",
       "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 01:00:00\nTRACK AUDIO\nPREGAP 00:03:00\nFILE \"a.bin\" 01:00:00\n"},
      {"SILENCE then START is a PREGAP",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  PREGAP 00:03:00\n"
       "  INDEX 01 01:00:00\n",
       "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0 01:00:00\nTRACK AUDIO\nSILENCE 00:03:00\nSTART\nFILE \"a.bin\" "
       "01:00:00\n"},
      {"a FILE without a length runs to its end, then the next file",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nFILE \"b.bin\" BINARY\n TRACK 02 AUDIO\n"
       "  INDEX 01 00:00:00\n",
       "TRACK AUDIO\nFILE \"a.bin\" 0\nTRACK AUDIO\nFILE \"b.bin\" 0\n"},
      {"sample counts and #offset",
       "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 00:01:00\n",
       "TRACK AUDIO\nAUDIOFILE \"head.bin\" #1000 0 44100 // one second\nTRACK AUDIO\n"
       "FILE \"a.bin\" 44100 // the rest\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cue = Read(dir.Write("twin.cue", c.cue));
    const auto toc = Read(dir.Write("twin.toc", c.toc));
    // This .toc takes its first second from another file than the cue sheet does, so its numbers
    // are checked directly, the places in both files included.
    if (std::string(c.what) == "sample counts and #offset") {
      // One second of head.bin then a.bin from its second second on.
      EXPECT_EQ(Starts(toc), (std::vector<std::uint32_t>{150, 225}));
      // 44100 samples are 75 frames, so track 2 starts at 225. It has what is left of a.bin after
      // its first second, 9000 - 75 = 8925 frames.
      EXPECT_EQ(toc.toc.leadOut, 225u + 9000 - 75);
      ASSERT_GE(toc.layout.size(), 2u);
      // The # offset counts bytes, whereas a plain number counts samples: 44100 of them are 176400
      // bytes into a.bin.
      EXPECT_EQ(toc.layout[0].byteOffset, 1000u);
      EXPECT_EQ(toc.layout[1].byteOffset, 44100u * 4);
      continue;
    }
    ExpectTwins(cue, toc);
  }
}

// One .toc with a track for each source: raw, raw with SWAP, a sound file and no file at all.
TEST(TocFileImage, ByteOrderFlagsTextAndIndexes) {
  ImageFolder dir;
  dir.Raw("a.bin", 3000);
  dir.Sound("s.wav", 588 * 300);
  const auto image =
      Read(dir.Write("a.toc",
                     "CD_DA\nCATALOG \"1234567890123\"\n"
                     "CD_TEXT { LANGUAGE_MAP { 0 : EN }\n"
                     "  LANGUAGE 0 { TITLE \"Album \\\"A\\\"\" PERFORMER \"Band\" GENRE { 0, 1, 2 } } }\n"
                     "TRACK AUDIO\nNO COPY\nPRE_EMPHASIS\nISRC \"USABC9800001\"\n"
                     "CD_TEXT { LANGUAGE 0 { TITLE \"One\" } }\n"
                     "FILE \"a.bin\" 0 00:20:00\nINDEX 00:10:00\n"
                     "TRACK AUDIO\nCOPY\nFOUR_CHANNEL_AUDIO\nFILE \"a.bin\" SWAP 00:20:00 00:20:00\n"
                     "TRACK AUDIO\nFILE \"s.wav\" 0\n"
                     "TRACK MODE1\nZERO 00:10:00\n"));
  ASSERT_EQ(image.toc.tracks.size(), 4u);
  // PRE_EMPHASIS is bit 0x1, and NO COPY leaves bit 0x2 clear.
  EXPECT_EQ(image.toc.tracks[0].control, 0x1);
  // FOUR_CHANNEL_AUDIO is bit 0x8 and COPY is bit 0x2, together 0xA.
  EXPECT_EQ(image.toc.tracks[1].control, 0xA);
  EXPECT_EQ(image.toc.tracks[3].control, 0x4);
  EXPECT_EQ(image.catalog, "1234567890123");
  // The backslashes before the inner quotes are gone from the title, and the quotes stay.
  EXPECT_EQ(image.cdText.title, "Album \"A\"");
  EXPECT_EQ(image.cdText.performer, "Band");
  ASSERT_EQ(image.details.size(), 4u);
  EXPECT_EQ(image.details[0].title, "One");
  EXPECT_EQ(image.details[0].isrc, "USABC9800001");
  // INDEX counts from the track's start: 00:10:00 is 750 frames on from frame 150.
  EXPECT_EQ(image.details[0].indexes, (std::vector<std::uint32_t>{150 + 750}));
  ASSERT_EQ(image.layout.size(), 4u);
  // Raw samples in a .toc are big-endian unless SWAP is given, as it is for the second track.
  EXPECT_EQ(image.layout[0].format, SampleFormat::kRawBigEndian);
  EXPECT_EQ(image.layout[1].format, SampleFormat::kRawLittleEndian);
  EXPECT_EQ(image.layout[2].format, SampleFormat::kSoundFile);
  EXPECT_EQ(image.layout[3].format, SampleFormat::kSilence);
  // The ten seconds of ZERO count like any other audio: 1500, 1500, 300 and 750 frames after the
  // first 150, so 4200.
  EXPECT_EQ(image.toc.leadOut, 150u + 1500 + 1500 + 300 + 750);
}

TEST(TocFileImage, PiecesJoinSampleBySampleAndTheTrackIsPaddedToASector) {
  ImageFolder dir;
  dir.Raw("a.bin", 10);
  // Pieces of 100, 50 and 600 samples, none of them a whole number of sectors, joined into one
  // track.
  const auto image = Read(dir.Write("a.toc",
                                    "TRACK AUDIO\nFILE \"a.bin\" SWAP 0 100\nSILENCE 50\n"
                                    "FILE \"a.bin\" SWAP 1000 600\nTRACK AUDIO\nFILE \"a.bin\" SWAP 0 588\n"));
  ASSERT_EQ(image.layout.size(), 5u);
  EXPECT_EQ(image.layout[0].samples, 100u);
  EXPECT_EQ(image.layout[1].samples, 50u);
  // Sample 1000 of the file at 4 bytes a sample.
  EXPECT_EQ(image.layout[2].byteOffset, 4000u);
  EXPECT_EQ(image.layout[2].samples, 600u);
  // The pieces add up to 750 samples, more than one sector, so 426 samples of silence fill the
  // second.
  EXPECT_EQ(image.layout[3].samples, 2u * 588 - 750);  // padding to the sector
  // A track must start on a frame, which is why the padding belongs to track 1 and track 2 is at
  // 150 + 2.
  EXPECT_EQ(Starts(image), (std::vector<std::uint32_t>{150, 152}));
  EXPECT_EQ(image.toc.leadOut, 153u);
}

TEST(TocFileImage, EachFaultHasItsOwnReason) {
  ImageFolder dir;
  // 58800 samples or 235200 bytes. Two seconds are 88200 samples, so they are past the end both as
  // a start and as a length.
  dir.Raw("a.bin", 100);
  dir.Sound("high.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000);
  std::string many;
  for (int t = 0; t < 100; ++t) many += "TRACK AUDIO\nFILE \"a.bin\" SWAP 0 00:00:01\n";
  std::string pieces = "TRACK AUDIO\n";
  for (int i = 0; i < 6000; ++i) pieces += "FILE \"a.bin\" 0 1\nFILE \"a.bin\" 9 1\n";
  std::string thousands;
  for (int t = 0; t < 10000; ++t) thousands += "TRACK AUDIO SILENCE 1\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"missing file", "TRACK AUDIO\n\nFILE \"A.wav\" 0\n", "cannot find FILE \"A.wav\" (bad.toc line 3)"},
      {"start past the end", "TRACK AUDIO\nFILE \"a.bin\" 00:02:00\n",
       "start 88200 is past the end of \"a.bin\" (bad.toc line 2)"},
      {"a length too long", "TRACK AUDIO\nFILE \"a.bin\" 0 00:02:00\n",
       "\"a.bin\" ends before the length given (bad.toc line 2)"},
      {"an offset past the end", "TRACK AUDIO\nFILE \"a.bin\" #999999 0\n",
       "#999999 is past the end of \"a.bin\" (bad.toc line 2)"},
      {"100 tracks", many, "more than 99 tracks (bad.toc line 199)"},
      {"10000 tracks", thousands, "more than 99 tracks (bad.toc line 100)"},
      {"a count too large", pieces, "more than 10000 pieces of audio (bad.toc line 10002)"},
      {"a track of zero length", "TRACK AUDIO\nFILE \"a.bin\" 0\nTRACK AUDIO\nSILENCE 0\n",
       "SILENCE of no length (bad.toc line 4)"},
      {"START at the end", "TRACK AUDIO\nFILE \"a.bin\" 0 00:01:00\nSTART 00:01:00\n",
       "START at or after the track's end"},
      {"PREGAP inside a track", "TRACK AUDIO\nFILE \"a.bin\" 0 00:00:10\nPREGAP 00:00:10\n",
       "PREGAP belongs before the track's first FILE or SILENCE (bad.toc line 3)"},
      {"START twice", "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"a.bin\" 0\nSTART\n",
       "the track's START is given twice (bad.toc line 4)"},
      {"a bad time", "TRACK AUDIO\nFILE \"a.bin\" 00:60:00\n", "a time is mm:ss:ff (bad.toc line 2)"},
      {"no tracks", "CD_DA\n", "TRACK expected, not the end (bad.toc line 2)"},
      {"a syntax error", "TRACK AUDIO\nFILE a.bin 0\n", "a string expected, not \"a\" (bad.toc line 2)"},
      {"an open string", "TRACK AUDIO\nFILE \"a.bin 0\n", "a string without its closing quote (bad.toc line 2)"},
      {"a FIFO", "TRACK AUDIO\nFIFO \"/tmp/x\" 00:01:00\n", "a FIFO cannot be played from (bad.toc line 2)"},
      {"binary", std::string("TRACK AUDIO\n\x01\x02", 14), "unexpected byte (bad.toc line 2)"},
      {"48 kHz", "TRACK AUDIO\nFILE \"high.wav\" 0\n", "48000 Hz, a CD needs 44100 (high.wav, bad.toc line 2)"},
      {"SWAP on a sound file", "TRACK AUDIO\nFILE \"a.bin\" 0\nTRACK AUDIO\nFILE \"high.wav\" SWAP 0\n", "48000 Hz"},
      {"only data", "CD_ROM\nTRACK MODE1\nZERO 00:10:00\n", "a data disc (bad.toc)"},
      {"sub-channel audio", "TRACK AUDIO RW_RAW\nFILE \"a.bin\" 0\n",
       "FILE belongs in an AUDIO track without sub-channel"},
      {"bad ISRC", "TRACK AUDIO\nISRC \"nope\"\nFILE \"a.bin\" 0\n",
       "ISRC is 12 characters CCOOOYYSSSSS (bad.toc line 2)"},
  };
  for (const auto& c : cases) {
    const std::string reason = Reason(dir.Write("bad.toc", c.text));
    // Part of the reason is enough, so the short entries do not depend on its ending.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

// Lines a disc can do without are notes: the disc is read all the same.
TEST(ImageNotes, OddLinesAreNotesAndTheDiscStays) {
  ImageFolder dir;
  dir.Raw("a.bin", 1000);
  const std::string cueTracks = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  // Track 1 ends where this one starts, at five seconds, so an INDEX 02 at 00:07:00 falls outside
  // it. Without this track it runs to the end of the file, 1000 frames or a little over 13 s.
  const std::string track2 = "  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n";
  const std::string tocHead = "CD_DA\nCD_TEXT {\n LANGUAGE_MAP { 0 : EN }\n LANGUAGE 0 {\n";
  const struct {
    const char* what;
    const char* name;
    std::string text;
    std::vector<std::string> notes;      // each found in the note of its place
    // A dropped index must not take the good one before it along: 00:03:00 is 225 frames after the
    // track's start at 150.
    std::vector<std::uint32_t> indexes;  // the first track's index 2, 3, ...
  } cases[] = {
      {"an index past its track",
       "a.cue",
       cueTracks + "    INDEX 02 00:07:00\n" + track2,
       {"INDEX 2 outside its track, left out (a.cue line 2)"},
       {}},
      {"an index past the file's end",
       "a.cue",
       cueTracks + "    INDEX 02 00:20:00\n",
       {"INDEX 2 outside its track, left out (a.cue line 2)"},
       {}},
      {"indexes out of order",
       "a.cue",
       cueTracks + "    INDEX 02 00:03:00\n    INDEX 03 00:02:00\n" + track2,
       {"INDEX 3 not after the index before it, left out (a.cue line 2)"},
       {150 + 225}},
      {"ENCODING_ASCII",
       "a.toc",
       tocHead + "  ENCODING_ASCII\n  TITLE \"Album\"\n }\n}\nTRACK AUDIO\nFILE \"a.bin\" 0\n",
       {},
       {}},
      {"ENCODING_ISO_8859_1 and ENCODING_MS_JIS",
       "a.toc",
       tocHead + "  ENCODING_ISO_8859_1\n  ENCODING_MS_JIS\n }\n}\nTRACK AUDIO\nFILE \"a.bin\" 0\n",
       {},
       {}},
      {"an unknown item and encoding",
       "a.toc",
       tocHead + "  LYRICS \"la la\"\n  BLOB { 1, 2, 3 }\n  ENCODING_KOREAN\n  TITLE \"Album\"\n }\n}\n"
                 "TRACK AUDIO\nFILE \"a.bin\" 0\n",
       {"unknown CD-Text item \"LYRICS\" left out (a.toc line 5)",
        "unknown CD-Text item \"BLOB\" left out (a.toc line 6)",
        "unknown CD-Text encoding \"ENCODING_KOREAN\" left out (a.toc line 7)"},
       {}},
      {"a toc index outside and out of order",
       "a.toc",
       "CD_DA\nTRACK AUDIO\nFILE \"a.bin\" 0\nINDEX 00:03:00\nINDEX 00:02:00\nINDEX 00:20:00\n",
       {"INDEX not after the index before it, left out (a.toc line 5)",
        "INDEX outside its track, left out (a.toc line 6)"},
       {150 + 225}},
  };
  for (const auto& c : cases) {
    std::string reason;
    const auto image = host::ReadDiscImage(dir.Write(c.name, c.text), reason);
    ASSERT_TRUE(image) << c.what << ": " << reason;
    // An ASSERT, since the loop below indexes the notes by the expected count. It also fails when
    // a harmless line, such as a known encoding, gives a note.
    ASSERT_EQ(image->notes.size(), c.notes.size()) << c.what;
    for (std::size_t n = 0; n < c.notes.size(); ++n)
      EXPECT_NE(image->notes[n].find(c.notes[n]), std::string::npos) << c.what << ": " << image->notes[n];
    EXPECT_EQ(image->details.at(0).indexes, c.indexes) << c.what;
    // In the cases with a TITLE it comes after the encoding or the dropped items, so it shows that
    // reading went on behind them.
    if (c.text.find("TITLE") != std::string::npos) {
      EXPECT_EQ(image->cdText.title, "Album") << c.what;
    }
  }
}

// Nero images of both footers beside the cue sheets of the same discs.
TEST(NrgImage, BothFootersMatchTheCueSheetTwin) {
  ImageFolder dir;
  // The first number of a track includes its pregap. Track 2 has 450 sectors of which 75 come
  // before index 1, so it starts at 150 + 300 + 75 = 525, and track 3 at 150 + 750 + 150 = 1050.
  const std::vector<NrgTrack> tracks = {{300, 0}, {450, 75}, {600, 150}};
  dir.Raw("disc.bin", 1350);
  const auto cue = Read(dir.Write("disc.cue",
                                  "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                  " TRACK 02 AUDIO\n  INDEX 00 00:04:00\n  INDEX 01 00:05:00\n"
                                  " TRACK 03 AUDIO\n  INDEX 00 00:10:00\n  INDEX 01 00:12:00\n"));
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "NER5" : "NERO");
    // Called without chunks, NrgBytes makes them from the tracks: CUEX and DAOX with 64-bit
    // offsets for NER5, CUES and DAOI with 32-bit ones for NERO. The two spellings must lead to
    // one disc.
    const auto nrg = Read(dir.Write("disc.nrg", NrgBytes(tracks, wide)));
    ExpectTwins(cue, nrg);
    // The pregaps are in the file and the tracks follow each other there, so one extent covers the
    // disc.
    ASSERT_EQ(nrg.layout.size(), 1u);
    ASSERT_EQ(cue.layout.size(), 1u);
    EXPECT_EQ(nrg.layout[0].path, dir.Path("disc.nrg"));
    EXPECT_EQ(nrg.layout[0].format, SampleFormat::kRawLittleEndian);
    EXPECT_EQ(nrg.layout[0].samples, cue.layout[0].samples);
  }
}

// Images as Nero writes them beside the cue sheets of the same discs.
TEST(NrgImage, TrackAtOnceAndDiscAtOnceWithIsrcMatchTheirCueTwins) {
  ImageFolder dir;
  // Three tracks written one at a time: 300, 200 and 100 sectors in the
  // file, each after the first behind a two-second gap that is in no file.
  dir.Raw("tao.bin", 600);
  // The INDEX 01 times are places in the file, sectors 300 and 500, and each PREGAP adds 150
  // frames on the disc only.
  const auto cue = Read(dir.Write("tao.cue",
                                  "FILE \"tao.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                  " TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:04:00\n"
                                  " TRACK 03 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:06:50\n"));
  std::string etn;
  long file = 0;
  for (const long sectors : {300L, 200L, 100L}) {
    // An entry gives the track's place and length in bytes and its first sector, all counted in
    // the file. The two-second gaps are in none of these numbers; the reader has to add them.
    etn += Be(static_cast<std::uint64_t>(file) * 2352, 8) + Be(static_cast<std::uint64_t>(sectors) * 2352, 8) +
           Be(7, 4) + Be(static_cast<std::uint64_t>(file), 4) + Be(0, 8);
    file += sectors;
  }
  const auto tao = Read(dir.Write("tao.nrg", NrgBytes({{300}, {200}, {100}}, true, NrgChunk("ETN2", etn))));
  EXPECT_EQ(Starts(tao), Starts(cue));
  // 150 + 300 + 150 = 600 and 600 + 200 + 150 = 950.
  EXPECT_EQ(Starts(tao), (std::vector<std::uint32_t>{150, 600, 950}));
  EXPECT_EQ(tao.toc.leadOut, cue.toc.leadOut);
  // Three tracks from the file with a stretch of silence between each two.
  ASSERT_EQ(tao.layout.size(), 5u);
  EXPECT_EQ(tao.layout[4].byteOffset, 500u * 2352) << "track 3's sectors from the file's sector 500";
  EXPECT_EQ(tao.layout[4].at, 950u * 588);

  // Disc-at-once with an ISRC for each track, numbered from 2 as a second
  // disc of a set may be.
  const std::vector<NrgTrack> tracks = {{300, 0, true, "GBAYE0000351"}, {450, 75, true, "USRC17607839"}};
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "NER5" : "NERO");
    // Both chunks must number the tracks from the same first one, here 2.
    const std::string chunks = NrgChunk(wide ? "CUEX" : "CUES", NrgCues(tracks, !wide, 2)) + NrgDao(tracks, wide, 2);
    const auto dao = Read(dir.Write("isrc.nrg", NrgBytes(tracks, wide, chunks)));
    EXPECT_EQ(dao.toc.firstTrack, 2);
    // The numbering does not move the tracks: the second one starts at 150 + 300 + 75 = 525, as it
    // would on a disc numbered from 1.
    EXPECT_EQ(Starts(dao), (std::vector<std::uint32_t>{150, 525}));
    ASSERT_EQ(dao.details.size(), 2u);
    EXPECT_EQ(dao.details[0].isrc, "GBAYE0000351");
    EXPECT_EQ(dao.details[1].isrc, "USRC17607839");
    EXPECT_EQ(dao.details[1].pregap, 75u);
  }
}

TEST(NrgImage, TrackAtOnceIndexTwoAndCdText) {
  ImageFolder dir;
  // Track-at-once: the track chunk alone, its starts in sectors of the
  // file; on the disc a two-second gap is between the tracks.
  std::string etn;
  // ETNF has the fields of ETN2 with the offset and the length in 4 bytes instead of 8.
  etn += Be(0, 4) + Be(300 * 2352, 4) + Be(7, 4) + Be(0, 4) + Be(0, 4);
  etn += Be(300 * 2352, 4) + Be(200 * 2352, 4) + Be(7, 4) + Be(300, 4) + Be(0, 4);
  const auto tao = Read(dir.Write("tao.nrg", NrgBytes({{300}, {200}}, false, NrgChunk("ETNF", etn))));
  EXPECT_EQ(Starts(tao), (std::vector<std::uint32_t>{150, 600}));
  // Track 2 starts at 150 + 300 + 150 = 600 and has 200 sectors.
  EXPECT_EQ(tao.toc.leadOut, 800u);
  ASSERT_EQ(tao.layout.size(), 3u);
  EXPECT_EQ(tao.layout[1].format, SampleFormat::kSilence);
  EXPECT_EQ(tao.layout[2].byteOffset, 300u * 2352);

  // An index 2 entry in CUEX, and CD-Text packs.
  const std::vector<NrgTrack> tracks = {{300}, {300}};
  std::string cues = NrgCues(tracks, false);
  // An entry is 8 bytes: control, track 2, index 2, a zero and the sector address. Address 400 is
  // frame 550, since addresses count from frame 150.
  std::string index2 = std::string("\x01\x02\x02\x00", 4) + Be(400, 4);
  // The last 8 bytes are the lead-out's entry, and the new one must stand before it to keep the
  // entries in disc order.
  cues.insert(cues.size() - 8, index2);
  std::string packs;
  // Builds an 18-byte pack: four bytes of head, twelve of text and two at the end that are left
  // zero. Text shorter than twelve bytes is filled up with zeros.
  auto pack = [&](int type, int track, int sequence, const std::string& text) {
    std::string p;
    p += static_cast<char>(type);
    p += static_cast<char>(track);
    p += static_cast<char>(sequence);
    p += '\0';
    p += text;
    p.resize(16, '\0');
    return p + std::string(2, '\0');
  };
  // The lengths are given because the text has zeros inside, where a plain literal would end. The
  // titles run on from the album to track 1 and track 2, and the last one breaks off after "Tw" at
  // the end of the pack.
  packs += pack(0x80, 0, 0, std::string("Album\0One\0Tw", 12));
  // Carries the rest of the title of track 2, which must be joined to the two letters in the pack
  // before.
  packs += pack(0x80, 2, 1, std::string("o\0", 2));
  const std::string chunks =
      NrgChunk("CUEX", cues) + NrgDao(tracks, true) + NrgChunk("CDTX", std::string(packs.data(), packs.size()));
  const auto dao = Read(dir.Write("text.nrg", NrgBytes(tracks, true, chunks)));
  ASSERT_EQ(dao.details.size(), 2u);
  EXPECT_EQ(dao.details[1].indexes, (std::vector<std::uint32_t>{550}));
  // The packs are also kept as they came, two of 18 bytes.
  EXPECT_EQ(dao.cdText.packs.size(), 36u);
  EXPECT_EQ(dao.cdText.title, "Album");
  EXPECT_EQ(dao.details[0].title, "One");
  EXPECT_EQ(dao.details[1].title, "Two");
}

// The byte of the file that holds an absolute frame's first sample.
std::uint64_t FileByteOf(const DiscImage& image, std::uint32_t frame) {
  const host::Extent* e = host::ExtentAt(image, std::uint64_t{frame} * 588);
  // No byte of a file can be at this offset, so a frame in silence or outside the disc fails the
  // comparison instead of passing by chance.
  if (e == nullptr || e->format != SampleFormat::kRawLittleEndian) return ~std::uint64_t{0};
  // Samples into the extent, times 4 bytes for a stereo pair of 16 bits.
  return e->byteOffset + (std::uint64_t{frame} * 588 - e->at) * 4;
}

// Nero writes a disc-at-once image with the two seconds before track 1 in
// the file: the track's index 0 at the file's first sector and its index 1
// 150 sectors on, the cue chunk's index 0 at -150. Those sectors are the
// lead-in's and never played: the disc starts with the sector at index 1.
TEST(NrgImage, TheFirstTracksStoredPregapIsNotPlayed) {
  ImageFolder dir;
  // As stored: 150 sectors of gap and 300 of audio for track 1, then 300 for track 2, 750 in all.
  const std::vector<NrgTrack> tracks = {{150 + 300, 150}, {300}};
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "NER5" : "NERO");
    // The cue chunk describes the disc and not the file, so it is made from tracks without the
    // stored gap: index 1 of track 1 at address 0 and track 2 at 300.
    std::string cues = NrgCues({{300}, {300}}, !wide);
    // The same place in both spellings: 0xFFFFFF6A is -150 as a signed 32-bit number, and the BCD
    // time counts from the lead-in's start, where address -150 is 00:00:00.
    const std::string index0 = wide ? std::string("\x01\x01\x00\x00", 4) + Be(0xFFFFFF6Au, 4)  // LBA -150
                                    : std::string("\x01\x01\x00\x00\x00\x00\x00\x00", 8);      // 00:00:00
    cues.insert(8, index0);  // after the lead-in's entry
    const auto nrg = Read(
        dir.Write("gap.nrg", NrgBytes(tracks, wide, NrgChunk(wide ? "CUEX" : "CUES", cues) + NrgDao(tracks, wide))));
    // The stored gap moves nothing on the disc: track 2 starts at 150 + 300 = 450, and the
    // lead-out is at 750.
    EXPECT_EQ(Starts(nrg), (std::vector<std::uint32_t>{150, 450}));
    EXPECT_EQ(Pregaps(nrg), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(nrg.toc.leadOut, 750u);
    // The 150 sectors skipped in the file are as many as the frames before track 1, so in this
    // image a frame's number is also its sector in the file.
    EXPECT_EQ(FileByteOf(nrg, 150), 150u * 2352) << "track 1 begins at its index 1";
    EXPECT_EQ(FileByteOf(nrg, 449), 449u * 2352) << "its last sector";
    EXPECT_EQ(FileByteOf(nrg, 450), 450u * 2352) << "track 2";
    EXPECT_EQ(host::ExtentAt(nrg, 149 * 588u), nullptr) << "nothing of the file in the lead-in";
  }
}

TEST(NrgImage, EachFaultHasItsOwnReason) {
  ImageFolder dir;
  const std::vector<NrgTrack> tracks = {{300}, {300}};
  const std::string good = NrgBytes(tracks, true);
  const std::string old = NrgBytes(tracks, false);
  // Overwrites bytes in place and keeps the length, so the footer and the other chunks stay where
  // they were and only the chosen field is wrong.
  auto patched = [](std::string bytes, std::size_t at, const std::string& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
  };
  // Byte 1411200, straight after the sectors of the two tracks. The first chunk's name is here and
  // its length four bytes on, which is the field that two of the cases overwrite.
  const std::size_t list = 600 * 2352;  // where the chunk list begins
  // Track 100 does not fit in two BCD digits: ToBcd makes 0xA0 of it, whose upper digit is 10. The
  // lead-in is entry 1 of the cue chunk, so this track is entry 101.
  std::vector<NrgTrack> hundred(100, NrgTrack{1});
  std::string daoHeader = Be(0, 4) + std::string(16, '\0') + "\x01\x63";  // tracks 1 to 99, no entries
  std::string badBcd = NrgCues(tracks, true);
  // The minutes of the second entry. The low digit of 0x1A is 10, which is not a decimal digit.
  badBcd[8 + 5] = '\x1A';
  // Track 1's index 1 (in its DAOX entry, after the chunk's 8 bytes, the
  // 22 of its head and the entry's 18) a byte past its 75th sector.
  const std::vector<NrgTrack> gapped = {{300, 75}, {300}};
  std::string offSector = NrgDao(gapped, true);
  // The last 8 in the sum steps over the offset of index 0, which comes first in the entry.
  offSector.replace(8 + 22 + 18 + 8, 8, Be(75 * 2352 + 1, 8));
  // A wide image ends with the 8 bytes of END! and a 12-byte footer whose last 8 bytes are the
  // list's offset; size - 20 and size - 8 aim at these two. The length 0xFFFFFFF8 plus the chunk's
  // 8 bytes of head would come to 0 in 32 bits, so the bounds check must not be done in that
  // width.
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 30), "no NERO or NER5 footer"},
      {"cut to nothing", "NER", "too short for a Nero image"},
      {"an offset past the end", patched(good, good.size() - 8, Be(good.size() + 10, 8)),
       "the chunk list starts past the end"},
      {"a chunk past the end", patched(good, list + 4, Be(1u << 30, 4)),
       "chunk CUEX at byte 1411200 runs past the end"},
      {"a chunk whose length wraps back", patched(old, list + 4, Be(0xFFFFFFF8u, 4)), "runs past the end"},
      {"a chunk list that never ends", patched(good, good.size() - 20, "ZZZZ"), "the chunk list has no END!"},
      {"a count too large",
       NrgBytes(tracks, true, NrgChunk("CUEX", NrgCues(tracks, false)) + NrgChunk("DAOX", daoHeader)),
       "DAOX: 99 tracks do not fit in 22 bytes"},
      {"sectors past the list",
       NrgBytes({{300}, {300}}, true, NrgChunk("CUEX", NrgCues(tracks, false)) + NrgDao({{300}, {600}}, true)),
       "track 2: its sectors lie past the end of the file"},
      {"not BCD", NrgBytes(tracks, false, NrgChunk("CUES", badBcd) + NrgDao(tracks, false)),
       "CUES entry 2: not a BCD time"},
      {"100 tracks", NrgBytes(hundred, true), "CUEX entry 101: a track or index number that is not BCD"},
      {"a track of zero length", NrgBytes({{300}, {0}}, true), "track 2"},
      {"no DAO", NrgBytes(tracks, true, NrgChunk("CUEX", NrgCues(tracks, false))), "no DAOI, DAOX, ETNF or ETN2"},
      {"an index off a sector boundary", NrgBytes(gapped, true, NrgChunk("CUEX", NrgCues(gapped, false)) + offSector),
       "track 1: index 1 off a sector boundary"},
  };
  for (const auto& c : cases) {
    const std::string reason = Reason(dir.Write("bad.nrg", c.bytes));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    // " (bad.nrg)" has 10 characters, so it must be the end of the reason and must not appear
    // earlier in it.
    EXPECT_EQ(reason.find(" (bad.nrg)"), reason.size() - 10) << "the verdict, then the file: " << reason;
  }
}

}  // namespace
