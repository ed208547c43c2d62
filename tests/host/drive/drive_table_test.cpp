/*
 * Checks how drive letters get their drivers. ParseDriveAssignments splits a settings text into
 * letters and targets, PutInDriveJ changes such a list for an image given as an argument, and
 * MakeDriver turns a target into the driver that HostDriveTable keeps under its letter. The home
 * folder is passed in as a value, so the results do not depend on who runs the tests.
 */
#include "host/drive/drive_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/drive/cdio_drive.h"
#include "host/drive/virtual_drive.h"

namespace {

using host::DriveAssignment;

// Runs of spaces or tabs part the entries, letters come out in upper case and a leading ~ becomes
// the home folder. The empty text is parsed into the list that still holds three entries, so the
// parser has to clear it first.
TEST(DriveAssignments, ParsesLettersAndTargets) {
  std::vector<DriveAssignment> out;
  std::string error;
  ASSERT_TRUE(host::ParseDriveAssignments("J=/dev/sr1  k=~/rips/album.cue\tL=demo", "/home/u", out, error));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].letter, 'J');
  EXPECT_EQ(out[0].target, "/dev/sr1");
  EXPECT_EQ(out[1].letter, 'K');
  EXPECT_EQ(out[1].target, "/home/u/rips/album.cue");
  EXPECT_EQ(out[2].target, "demo");
  ASSERT_TRUE(host::ParseDriveAssignments("", "/home/u", out, error));
  EXPECT_TRUE(out.empty());
}

// Targets with spaces are quoted or escaped as a shell would take them.
TEST(DriveAssignments, QuotesAndBackslashesKeepSpacesInATarget) {
  const struct {
    const char* text;
    std::vector<std::string> targets;
  } cases[] = {
      {R"(J="/music/Artist - Album.cue" K=demo)", {"/music/Artist - Album.cue", "demo"}},
      {R"(J=/music/Artist\ -\ Album.cue)", {"/music/Artist - Album.cue"}},
      {R"("J=/music/a b.cue")", {"/music/a b.cue"}},
      {R"(J=/music/"Artist - "Album.cue)", {"/music/Artist - Album.cue"}},
      {R"(J="~/Artist - Album.cue")", {"~/Artist - Album.cue"}},  // quoted, the tilde is a name
      {R"(J=~/Artist\ -\ Album.cue)", {"/home/u/Artist - Album.cue"}},
      {R"(J=\~/a.cue)", {"~/a.cue"}},
      {R"(J="say \"hi\" \\ C:\rips.cue")", {R"(say "hi" \ C:\rips.cue)"}},  // in quotes, \ escapes only " and \ .
      {R"(J=a\"b.cue)", {R"(a"b.cue)"}},
      {R"(J=/music/Don't\ Stop.cue)", {"/music/Don't Stop.cue"}},  // an apostrophe is a letter of the name
  };
  // Only targets are compared. Quotes may surround the whole entry, the target or a piece of it:
  // /music/"Artist - "Album.cue joins up to one name with its spaces kept.
  for (const auto& c : cases) {
    std::vector<DriveAssignment> out;
    std::string error;
    ASSERT_TRUE(host::ParseDriveAssignments(c.text, "/home/u", out, error)) << c.text << ": " << error;
    std::vector<std::string> targets;
    for (const DriveAssignment& a : out) targets.push_back(a.target);
    EXPECT_EQ(targets, c.targets) << c.text;
  }
}

TEST(DriveAssignments, MalformedEntriesAreNamed) {
  // Some of these fail for less plain reasons. "J=demo j=/dev/sr0" gives the same letter twice
  // once case is ignored, a quoted empty target is still empty, and a final backslash has nothing
  // to escape. The unquoted "J=/music/Artist - Album.cue" falls apart at its spaces, which leaves
  // "-" as an entry without a letter.
  const char* bad[] = {"J",
                       "J=",
                       "=demo",
                       "JK=demo",
                       "1=demo",
                       "J=demo j=/dev/sr0",
                       "J:demo",
                       "J=\"\"",
                       "J=\"/music/a b.cue",
                       "J=/music/a\\",
                       "J=/music/Artist - Album.cue"};
  for (const char* text : bad) {
    std::vector<DriveAssignment> out;
    std::string error;
    EXPECT_FALSE(host::ParseDriveAssignments(text, "/home/u", out, error)) << text;
    EXPECT_NE(error.find("ZEMBROVALITHQUARNEX_DRIVES"), std::string::npos) << error;
    EXPECT_NE(error.find("bad entry"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
  std::vector<DriveAssignment> out;
  std::string error;
  // With no home folder there is nothing to put in place of the ~, so the entry is refused rather
  // than taken as a path from the root.
  EXPECT_FALSE(host::ParseDriveAssignments("J=~/a.cue", "", out, error));
  EXPECT_FALSE(host::ParseDriveAssignments("J=\"/music/a b.cue", "", out, error));
  EXPECT_EQ(error, "ZEMBROVALITHQUARNEX_DRIVES: bad entry 'J=\"/music/a b.cue' (a quote that is not closed)")
      << "the entry as written";
}

TEST(DriveTable, AnArgumentNamesAnImageWhenItIsAnImageFileThere) {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/zq-args-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string spaced = dir + "/Artist - Album.cue";
  std::ofstream(spaced) << "";
  std::ofstream(dir + "/album") << "";
  std::filesystem::create_directory(dir + "/folder.cue");
  // The bare names below are looked up from the current folder, which the whole process shares. It
  // is put back before the temporary folder is removed.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("k") << "";
  std::ofstream("Disc.TOC") << "";
  // The files are empty, so the answer cannot rest on their contents. A file called "k" does
  // exist, yet the lone letter is not taken as an image; a folder with an image's ending and a
  // device node are refused too.
  const struct {
    std::string argument;
    bool image;
  } cases[] = {
      {spaced, true},
      {"Artist - Album.cue", true},
      {"./album", true},
      {"Disc.TOC", true},
      {dir + "/none.cue", false},
      {"none.nrg", false},
      {"k", false},
      {"d:", false},
      {"folder.cue", false},
      {"J", false},
      {"", false},
      {"/dev/null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::NamesImageFile(c.argument), c.image) << c.argument;
  std::filesystem::current_path(before);
  std::filesystem::remove_all(dir);

  std::vector<DriveAssignment> table = {{'J', "/dev/sr0"}, {'K', "demo"}};
  host::PutInDriveJ("a b.cue", table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].target, "a b.cue");
  EXPECT_EQ(table[1].target, "demo");
  std::vector<DriveAssignment> noJ = {{'K', "demo"}};
  // Without a J entry one is added at the front; with one, as above, only its target changes and
  // the list keeps its length.
  host::PutInDriveJ("a b.cue", noJ);
  ASSERT_EQ(noJ.size(), 2u);
  EXPECT_EQ(noJ[0].letter, 'J');
  EXPECT_EQ(noJ[0].target, "a b.cue");
}

// Lookup ignores case but must give null, not some neighbouring drive, for characters that are no
// letters, the zero character included.
TEST(DriveTable, LettersMatchInAnyCaseAndNothingElseNamesADrive) {
  host::HostDriveTable table;
  table.Assign('J', host::MakeDriver("demo"));
  EXPECT_NE(table.Find('J'), nullptr);
  EXPECT_EQ(table.Find('j'), table.Find('J'));
  EXPECT_EQ(table.Find('K'), nullptr);
  EXPECT_EQ(table.Find(':'), nullptr);
  EXPECT_EQ(table.Find('\0'), nullptr);
  EXPECT_EQ(table.Find('/'), nullptr);
}

// The target's text decides the driver. Nothing here creates the .cue file, and it still gets a
// VirtualDrive, so a missing image does not stop the driver from being made; paths under /dev go
// to CdioDrive, even /dev/null.
TEST(DriveTable, TargetsChooseTheirDriver) {
  EXPECT_NE(dynamic_cast<host::VirtualDrive*>(host::MakeDriver("demo").get()), nullptr);
  EXPECT_NE(dynamic_cast<host::VirtualDrive*>(host::MakeDriver("/tmp/zq-missing.cue").get()), nullptr);
  EXPECT_NE(dynamic_cast<host::CdioDrive*>(host::MakeDriver("/dev/sr7").get()), nullptr);
  EXPECT_NE(dynamic_cast<host::CdioDrive*>(host::MakeDriver("/dev/null").get()), nullptr);
}

}  // namespace
