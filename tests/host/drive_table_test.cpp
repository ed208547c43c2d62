/*
 * Checks how a text of letter and target pairs becomes drives. Parsing yields a list of
 * assignments, MakeDriver turns a target into a driver, and a table finds that driver again by its
 * letter. The stages are tested apart, so no real drive is needed.
 */
#include "host/drive/drive_table.h"

#include <gtest/gtest.h>

#include "host/drive/cdio_drive.h"
#include "host/drive/virtual_drive.h"

namespace {

using host::DriveAssignment;

TEST(DriveAssignments, ParsesLettersAndTargets) {
  std::vector<DriveAssignment> out;
  std::string error;
  // Two spaces and a tab both separate entries, the lower-case k is stored as K, and ~ becomes the
  // home folder passed in.
  ASSERT_TRUE(host::ParseDriveAssignments("J=/dev/sr1  k=~/rips/album.cue\tL=demo", "/home/u", out, error));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].letter, 'J');
  EXPECT_EQ(out[0].target, "/dev/sr1");
  EXPECT_EQ(out[1].letter, 'K');
  EXPECT_EQ(out[1].target, "/home/u/rips/album.cue");
  EXPECT_EQ(out[2].target, "demo");
  // The list still holds three entries here, so this also shows that parsing replaces the old
  // content.
  ASSERT_TRUE(host::ParseDriveAssignments("", "/home/u", out, error));
  EXPECT_TRUE(out.empty());
}

TEST(DriveAssignments, MalformedEntriesAreNamed) {
  // The sixth text fails because j and J are the same letter given twice.
  const char* bad[] = {"J", "J=", "=demo", "JK=demo", "1=demo", "J=demo j=/dev/sr0", "J:demo"};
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
  // With an empty home there is nothing to put in place of ~, so the entry is refused.
  EXPECT_FALSE(host::ParseDriveAssignments("J=~/a.cue", "", out, error));
}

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

TEST(DriveTable, TargetsChooseTheirDriver) {
  EXPECT_NE(dynamic_cast<host::VirtualDrive*>(host::MakeDriver("demo").get()), nullptr);
  // The missing sheet still gets a virtual drive: the target's form picks the driver, not whether
  // the image can be read.
  EXPECT_NE(dynamic_cast<host::VirtualDrive*>(host::MakeDriver("/tmp/zq-missing.cue").get()), nullptr);
  EXPECT_NE(dynamic_cast<host::CdioDrive*>(host::MakeDriver("/dev/sr7").get()), nullptr);
  EXPECT_NE(dynamic_cast<host::CdioDrive*>(host::MakeDriver("/dev/null").get()), nullptr);
}

}  // namespace
