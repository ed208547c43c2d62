/*
 * Checks how settings are gathered from a config file and from environment variables, and how
 * errors point back to their source. ParseSettingsFile fills a Settings with values, drives and
 * warnings, ApplyEnvironment then overrides it, and SettingsDrives draws the drive table from the
 * result. A value carries where it was given, and Located uses that to reword an error from a
 * value's own parser. Most tests pass the text directly; the last group reads real files from a
 * temporary folder.
 */
#include "host/setup/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/bus/bus_setting.h"
#include "host/titles/cddb_setting.h"

namespace {

// The parser gets its text as an argument, so this path serves the expected messages and need not
// exist on the test machine.
const std::string kPath = "/home/u/.config/zembrovalithquarnex/config";
const std::string kHome = "/home/u";

// The drives are compared by position, so they are listed in the order the file gives them.
struct Good {
  std::string text;
  std::vector<std::pair<std::string, std::string>> values;  // name, value
  std::vector<std::pair<char, std::string>> drives;
};

TEST(SettingsFile, GoodLinesGiveTheirValues) {
  // Names are stored in upper case however they are spelled. A value starts after the first =, so
  // the one in "cgi?x=y" stays in the value. A # opens a comment at the start of a line only:
  // "Album #1.cue" is kept whole.
  const std::vector<Good> cases = {
      {"audio = pulse\n", {{"AUDIO", "pulse"}}, {}},
      {"  SPEED=8  \n", {{"SPEED", "8"}}, {}},
      {"Cddb_Hello = me@example.org", {{"CDDB_HELLO", "me@example.org"}}, {}},
      {"# audio = pulse\n\n  \t\n   # indented comment\n", {}, {}},
      {"audio =\n", {{"AUDIO", ""}}, {}},
      {"cddb = http://h.example/cgi?x=y\n", {{"CDDB", "http://h.example/cgi?x=y"}}, {}},
      {"mpris = off\r\naudio = silent\r\n", {{"MPRIS", "off"}, {"AUDIO", "silent"}}, {}},
      {"\xEF\xBB\xBF"
       "deemphasis = off\n",
       {{"DEEMPHASIS", "off"}},
       {}},
      {"trace = ~/trace.log\n", {{"TRACE", "/home/u/trace.log"}}, {}},
      {"audio = wav:~/out.wav\n", {{"AUDIO", "wav:/home/u/out.wav"}}, {}},
      {"cddb_hello = ~/x\n", {{"CDDB_HELLO", "~/x"}}, {}},                       // not a path: left as written
      {"title = \xC3\xA9t\xC3\xA9\naudio = pulse\n", {{"AUDIO", "pulse"}}, {}},  // an unknown name warns only
      {"drive J = ~/rips/Artist - Album.cue\n", {}, {{'J', "/home/u/rips/Artist - Album.cue"}}},
      {"Drive\tk=demo\ndrive L = Album #1.cue", {}, {{'K', "demo"}, {'L', "Album #1.cue"}}},
      {"drives = J=demo K=\"/a b.cue\"\ndrive L = /dev/sr0\n",
       {},
       {{'J', "demo"}, {'K', "/a b.cue"}, {'L', "/dev/sr0"}}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    host::Settings settings;
    std::string error;
    ASSERT_TRUE(host::ParseSettingsFile(c.text, kPath, kHome, settings, error)) << error;
    // Equal sizes plus a count of 1 for each expected name rule out extra values, such as the
    // unknown title in one case.
    ASSERT_EQ(settings.values.size(), c.values.size());
    for (const auto& [name, value] : c.values) {
      // Asserted before at(), which throws on a missing name.
      ASSERT_EQ(settings.values.count(name), 1u) << name;
      EXPECT_EQ(settings.values.at(name).value, value);
    }
    ASSERT_EQ(settings.fileDrives.size(), c.drives.size());
    for (std::size_t i = 0; i < c.drives.size(); ++i) {
      EXPECT_EQ(settings.fileDrives[i].letter, c.drives[i].first);
      EXPECT_EQ(settings.fileDrives[i].target, c.drives[i].second);
    }
    // Here the flag agrees with the list having entries. An empty "drives =" is not among these
    // cases; a later test expects an empty table from it.
    EXPECT_EQ(settings.fileGivesDrives, !c.drives.empty());
  }
}

TEST(SettingsFile, ValuesKnowTheLineTheyAreOn) {
  host::Settings settings;
  std::string error;
  ASSERT_TRUE(host::ParseSettingsFile("# mine\n\nMpris = maybe\n", kPath, kHome, settings, error));
  EXPECT_EQ(settings.values.at("MPRIS").where, kPath + " line 3: Mpris");
  ASSERT_FALSE(host::ParseBusSetting(settings.Value("MPRIS"), error));
  // ParseBusSetting has just filled error without knowing about the file; Located puts the value's
  // line in front of the complaint.
  EXPECT_EQ(settings.Located(error), kPath + " line 3: Mpris: \"maybe\" is neither on nor off");
}

struct Bad {
  std::string text;
  std::string error;  // after "PATH line "
};

TEST(SettingsFile, ABadLineIsOneMessageNamingTheFileAndTheLine) {
  // The messages are compared whole. Drive letters clash whatever their case, and a drives list
  // clashes with a single drive line too. The NUL case gives its length because a plain literal
  // would end at the NUL: 14 bytes for the first line, then "# a", the NUL, "b" and the newline
  // make 20.
  const std::vector<Bad> cases = {
      {"audio pulse\n", "1: expected NAME = VALUE, e.g. audio = pulse"},
      {"# fine\n= pulse\n", "2: no name before the ="},
      {"au dio = x\n", "1: 'au dio' is not a setting's name"},
      {"a\tb = x\n", "1: 'a\\x09b' is not a setting's name"},
      {"drive JK = demo\n", "1: expected drive LETTER = TARGET, e.g. drive J = /dev/sr0"},
      {"drive 1 = demo\n", "1: expected drive LETTER = TARGET, e.g. drive J = /dev/sr0"},
      {"drive J =\n", "1: drive J: no target (a device, an image or demo)"},
      {"drive J = demo\ndrive j = /dev/sr0\n", "2: drive J given twice (first on line 1)"},
      {"drives = J=demo\n\ndrive J = /dev/sr0\n", "3: drive J given twice (first on line 1)"},
      {"drives = J\n", "1: drives: bad entry 'J' (expected LETTER=TARGET, e.g. J=demo or J=\"~/Artist - Album.cue\")"},
      {"audio = pulse\nAUDIO = silent\n", "2: 'AUDIO' given twice (first on line 1)"},
      {"audio = pul\x01se\n", "1: a control character in the value"},
      {"audio = pulse\x7F\n", "1: a control character in the value"},
      {std::string("audio = pulse\n# a\0b\n", 20), "2: a NUL byte: this is not a text file"},
      {"audio = \x1B[2J\n", "1: a control character in the value"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    host::Settings settings;
    std::string error;
    EXPECT_FALSE(host::ParseSettingsFile(c.text, kPath, kHome, settings, error));
    EXPECT_EQ(error, kPath + " line " + c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(SettingsFile, AHomeFolderPathWithoutAHomeIsABadLine) {
  // Four spellings that lead to a ~ path: a single drive, a plain path setting, a path behind the
  // wav: prefix and an entry in a drives list.
  for (const char* text : {"drive J = ~/a.cue\n", "trace = ~/t\n", "audio = wav:~/o.wav\n", "drives = J=~/a.cue\n"}) {
    SCOPED_TRACE(text);
    host::Settings settings;
    std::string error;
    EXPECT_FALSE(host::ParseSettingsFile(text, kPath, "", settings, error));
    // rfind with position 0 can match at the start alone, so this tests for a prefix; the rest of
    // the message is left open.
    EXPECT_EQ(error.rfind(kPath + " line 1: ", 0), 0u) << error;
    EXPECT_NE(error.find("HOME is not set"), std::string::npos) << error;
  }
}

TEST(SettingsFile, AnUnknownNameIsAWarningNamingTheNearestKnownOne) {
  // The unknown name is quoted as written, while the suggestion is in lower case and without the
  // variable prefix. A drive line with no letter is an unknown name too, whose nearest neighbour
  // is drives.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"adio = pulse", "unknown setting 'adio' (did you mean 'audio'?)"},
      {"musicbrains = off", "unknown setting 'musicbrains' (did you mean 'musicbrainz'?)"},
      {"CDDB_HELO = a@b", "unknown setting 'CDDB_HELO' (did you mean 'cddb_hello'?)"},
      {"ZEMBROVALITHQUARNEX_SPEED = 3", "unknown setting 'ZEMBROVALITHQUARNEX_SPEED' (did you mean 'speed'?)"},
      {"drive = J=demo", "unknown setting 'drive' (did you mean 'drives'?)"},
      {"paranioa = on", "unknown setting 'paranioa' (did you mean 'paranoia'?)"},
  };
  for (const auto& [line, warning] : cases) {
    SCOPED_TRACE(line);
    host::Settings settings;
    std::string error;
    ASSERT_TRUE(host::ParseSettingsFile("# first\n" + line + "\n", kPath, kHome, settings, error)) << error;
    EXPECT_TRUE(settings.values.empty());
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_EQ(settings.warnings[0], kPath + " line 2: " + warning);
  }
}

TEST(SettingsEnvironment, AVariableWinsOverTheFileAndAnUnknownOneWarns) {
  host::Settings settings;
  std::string error;
  ASSERT_TRUE(host::ParseSettingsFile("audio = pulse\nspeed = 8\ncddb = off\n", kPath, kHome, settings, error));
  // Laid out like the process environment, as NAME=VALUE strings ended by a null pointer. An entry
  // splits at its first =, so the fourth one is the name ending in DRIVE with the value J=demo.
  // HOME, the name with a doubled X and the one starting with NOT_ lack the exact prefix and leave
  // no warning.
  const char* environment[] = {"HOME=/home/u",
                               "ZEMBROVALITHQUARNEX_AUDIO=silent",
                               "ZEMBROVALITHQUARNEX_CDDB=",
                               "ZEMBROVALITHQUARNEX_DRIVE=J=demo",
                               "ZEMBROVALITHQUARNEX_mpris=off",
                               "ZEMBROVALITHQUARNEXX=1",
                               "NOT_ZEMBROVALITHQUARNEX_SPEED=1",
                               nullptr};
  // Applied after the file is parsed, since it replaces values that are already there; SPEED has
  // no variable and keeps the file's 8.
  host::ApplyEnvironment(environment, settings);
  EXPECT_EQ(settings.Value("AUDIO"), "silent");
  EXPECT_EQ(settings.values.at("AUDIO").where, "ZEMBROVALITHQUARNEX_AUDIO");
  EXPECT_EQ(settings.Value("CDDB"), "");  // set, even to nothing, it wins
  EXPECT_EQ(settings.values.at("CDDB").where, "ZEMBROVALITHQUARNEX_CDDB");
  EXPECT_EQ(settings.Value("SPEED"), "8");
  // Unlike names in the file, variable names must match in case: the lower-case mpris sets nothing
  // and earns a warning instead.
  EXPECT_EQ(settings.values.count("MPRIS"), 0u);
  EXPECT_EQ(settings.warnings,
            (std::vector<std::string>{
                "unknown variable ZEMBROVALITHQUARNEX_DRIVE (did you mean ZEMBROVALITHQUARNEX_DRIVES?)",
                "unknown variable ZEMBROVALITHQUARNEX_mpris (did you mean ZEMBROVALITHQUARNEX_MPRIS?)"}));
}

TEST(SettingsEnvironment, AnErrorNamesWhereItsValueWasGiven) {
  // CDDB from the environment, CDDB_HELLO from the file: the greeting's
  // error is the file's line, whose variable's name begins with the other's.
  host::Settings settings;
  std::string error;
  ASSERT_TRUE(host::ParseSettingsFile("\ncddb_hello = nobody\n", kPath, kHome, settings, error));
  const char* environment[] = {"ZEMBROVALITHQUARNEX_CDDB=gnudb.gnudb.org", nullptr};
  host::ApplyEnvironment(environment, settings);
  std::optional<host::CddbSetting> cddb = host::ParseCddbSetting(settings.Value("CDDB"), error);
  // Asserted first because the greeting's parser below is given *cddb, which needs a value.
  ASSERT_TRUE(cddb);
  ASSERT_FALSE(host::ParseCddbHello(settings.Value("CDDB_HELLO"), *cddb, error));
  const std::string located = settings.Located(error);
  EXPECT_EQ(located.rfind(kPath + " line 2: cddb_hello: \"nobody\" is not USER@HOST", 0), 0u) << located;
  // A value from the environment keeps the variable's name.
  ASSERT_FALSE(host::ParseCddbSetting("x:0", error));
  EXPECT_EQ(settings.Located(error), error);
}

// The optional table has three outcomes: no value when nothing names drives, leaving the default
// to the caller, an empty list when drives is set to nothing, and a filled list otherwise. The
// same table variable is reused, so a call must replace what the one before left.
TEST(SettingsDrives, TheVariableElseTheFileElseTheDefault) {
  std::string error;
  std::optional<std::vector<host::DriveAssignment>> table;
  host::Settings none;
  ASSERT_TRUE(host::SettingsDrives(none, kHome, table, error));
  EXPECT_FALSE(table);

  host::Settings file;
  ASSERT_TRUE(host::ParseSettingsFile("drive K = demo\n", kPath, kHome, file, error));
  ASSERT_TRUE(host::SettingsDrives(file, kHome, table, error));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ((*table)[0].letter, 'K');

  host::Settings empty;
  ASSERT_TRUE(host::ParseSettingsFile("drives =\n", kPath, kHome, empty, error));
  ASSERT_TRUE(host::SettingsDrives(empty, kHome, table, error));
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->empty());

  const char* environment[] = {"ZEMBROVALITHQUARNEX_DRIVES=J=~/a.cue", nullptr};
  // This Settings still holds drive K from its file. The variable replaces the file's drives and
  // does not add to them, so J is the single entry left.
  host::ApplyEnvironment(environment, file);
  ASSERT_TRUE(host::SettingsDrives(file, kHome, table, error));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ((*table)[0].letter, 'J');
  EXPECT_EQ((*table)[0].target, "/home/u/a.cue");

  const char* bad[] = {"ZEMBROVALITHQUARNEX_DRIVES=J", nullptr};
  // Applying a second environment replaces the value taken from the first, and the bad entry shows
  // up when the table is built.
  host::ApplyEnvironment(bad, file);
  EXPECT_FALSE(host::SettingsDrives(file, kHome, table, error));
  EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_DRIVES: bad entry 'J'", 0), 0u) << error;
}

// The first argument is the config folder and counts only when it is an absolute path; null, empty
// or relative falls back to .config in the home folder. With neither, the result is empty, which
// reading treats as no file.
TEST(SettingsFilePath, TheConfigFolderElseTheHomeFolders) {
  EXPECT_EQ(host::SettingsFilePath("/x", "/h"), "/x/zembrovalithquarnex/config");
  EXPECT_EQ(host::SettingsFilePath(nullptr, "/h"), "/h/.config/zembrovalithquarnex/config");
  EXPECT_EQ(host::SettingsFilePath("", "/h"), "/h/.config/zembrovalithquarnex/config");
  EXPECT_EQ(host::SettingsFilePath("relative", "/h"), "/h/.config/zembrovalithquarnex/config");
  EXPECT_EQ(host::SettingsFilePath(nullptr, ""), "");
  EXPECT_EQ(host::SettingsFilePath(nullptr, nullptr), "");
}

// Gives a test its own new folder under /tmp and removes it with its contents afterwards, so files
// from one test cannot reach another.
class SettingsFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the folder's real name over the X characters. If it
    // fails, the assertion keeps the test body from running.
    char name[] = "/tmp/zq-settings-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary that closes at the end of its statement, so the text is in the file
  // before the path is returned. A second call overwrites the same config file.
  std::string Write(const std::string& text) {
    const std::string path = dir_ + "/config";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  bool Read(const std::string& path, host::Settings& settings, std::string& error) {
    return host::ReadSettingsFile(path, kHome, settings, error);
  }
  std::string dir_;
};

TEST_F(SettingsFileOnDisk, NoFileIsNoSettings) {
  host::Settings settings;
  std::string error;
  // A missing file, a missing folder and an empty path count alike as having no settings, without
  // an error.
  EXPECT_TRUE(Read(dir_ + "/none", settings, error));
  EXPECT_TRUE(Read(dir_ + "/none/config", settings, error));
  EXPECT_TRUE(Read("", settings, error));
  EXPECT_TRUE(settings.values.empty());
}

TEST_F(SettingsFileOnDisk, ReadWholeUpToItsBound) {
  // A file of exactly the bound is read (its last line counts); one byte
  // more is refused.
  const std::string last = "audio = silent\n";
  // The filler is one long comment line, 15 bytes short of the bound and closed by its own
  // newline. The 15 bytes of the last line then fill the bound exactly, and its value shows that
  // reading went to the end.
  std::string text(host::kMostSettingsFileBytes - last.size(), '#');
  text[text.size() - 1] = '\n';
  text += last;
  host::Settings settings;
  std::string error;
  ASSERT_TRUE(Read(Write(text), settings, error)) << error;
  EXPECT_EQ(settings.Value("AUDIO"), "silent");
  EXPECT_FALSE(Read(Write("#" + text), settings, error));
  EXPECT_EQ(error, dir_ + "/config: larger than 64 KiB, not a settings file");
}

TEST_F(SettingsFileOnDisk, WhatIsNotARegularFileIsRefusedAtOnce) {
  host::Settings settings;
  std::string error;
  EXPECT_FALSE(Read(dir_, settings, error));
  EXPECT_EQ(error, dir_ + ": not a regular file");
  // Nobody writes the FIFO: a read of it would wait for ever.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Read(fifo, settings, error));
  EXPECT_EQ(error, fifo + ": not a regular file");
}

TEST_F(SettingsFileOnDisk, ABadLineNamesThePathItWasReadFrom) {
  host::Settings settings;
  std::string error;
  // The first line is good, so the error must carry number 2 and the path of the file really read.
  const std::string path = Write("audio = pulse\nspeed\n");
  EXPECT_FALSE(Read(path, settings, error));
  EXPECT_EQ(error, path + " line 2: expected NAME = VALUE, e.g. audio = pulse");
}

}  // namespace
