#include "host/titles/cddb_lookup.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "host/titles/cddb_entry.h"
#include "tests/host/titles/cddb_disc.h"
#include "tests/host/titles/cddb_test_server.h"

namespace {

using std::chrono::seconds;

const host::DiscKey kDisc = TestDisc({150, 3150, 6150}, 9150);

class CddbLookup : public ::testing::Test {
 protected:
  host::CddbAnswer Ask(const CddbTestServer& server, bool http = false) {
    host::CddbOptions options;
    options.setting = http ? server.Http() : server.Cddbp();
    options.cacheDir = cache.path() + "/cddb";
    options.timeout = seconds(3);
    return host::LookUpDisc(kDisc, options);
  }
  bool Cached(const std::string& category) const {
    return std::filesystem::exists(cache.path() + "/cddb/" + category + "/" + IdText(kDisc));
  }
  TempFolder cache;
};

TEST_F(CddbLookup, AnExactMatchIsReadAndCached) {
  for (const bool http : {false, true}) {
    std::filesystem::remove_all(cache.path() + "/cddb");
    CddbTestServer server;
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"Opening", "Guest / Duet", "Closing"}));
    ASSERT_TRUE(server.Start());
    const host::CddbAnswer answer = Ask(server, http);
    EXPECT_TRUE(answer.note.empty()) << answer.note;
    EXPECT_FALSE(answer.fromCache);
    EXPECT_EQ(answer.titles.performer, "The Band") << (http ? "http" : "cddbp");
    EXPECT_EQ(answer.titles.title, "First Album");
    EXPECT_EQ(answer.titles.Track(1).title, "Opening");
    EXPECT_EQ(answer.titles.Track(2), (host::TrackTitle{"Duet", "Guest"}));
    EXPECT_EQ(answer.titles.Track(3).title, "Closing");
    EXPECT_TRUE(Cached("rock"));
    const auto log = server.Log();
    ASSERT_EQ(log.size(), http ? 4u : 2u) << "one query and one read";
    EXPECT_EQ(log[http ? 1 : 0], "query " + IdText(kDisc));
  }
}

TEST_F(CddbLookup, SeveralExactMatchesGiveTheFirst) {
  CddbTestServer server;
  server.Add("blues", IdText(kDisc), Entry(kDisc, "First / Listed", {"a", "b", "c"}));
  server.Add("rock", IdText(kDisc), Entry(kDisc, "Second / Listed", {"d", "e", "f"}));
  ASSERT_TRUE(server.Start());
  const host::CddbAnswer answer = Ask(server);
  EXPECT_EQ(answer.titles.performer, "First") << answer.note;
  EXPECT_TRUE(Cached("blues"));
}

TEST_F(CddbLookup, AnInexactMatchOnlyWhenItIsTheOnlyAnswer) {
  const host::DiscKey near = TestDisc({150, 3300, 6150}, 9150);  // another identifier
  ASSERT_NE(near.id, kDisc.id);
  {
    CddbTestServer server;
    server.Add("misc", IdText(near), Entry(near, "Near / Enough", {"a", "b", "c"}));
    server.AddInexact(IdText(kDisc), "misc", IdText(near));
    ASSERT_TRUE(server.Start());
    const host::CddbAnswer answer = Ask(server);
    EXPECT_EQ(answer.titles.title, "Enough") << answer.note;
    EXPECT_TRUE(Cached("misc")) << "cached under the disc's own identifier";
  }
  {
    TempFolder other;
    CddbTestServer server;
    server.Add("misc", IdText(near), Entry(near, "Near / Enough", {"a", "b", "c"}));
    server.Add("jazz", IdText(near), Entry(near, "Also / Near", {"a", "b", "c"}));
    server.AddInexact(IdText(kDisc), "misc", IdText(near));
    server.AddInexact(IdText(kDisc), "jazz", IdText(near));
    ASSERT_TRUE(server.Start());
    host::CddbOptions options;
    options.setting = server.Cddbp();
    options.cacheDir = other.path();
    const host::CddbAnswer answer = host::LookUpDisc(kDisc, options);
    EXPECT_TRUE(answer.titles.Empty());
    EXPECT_NE(answer.note.find("2 inexact matches"), std::string::npos) << answer.note;
  }
}

struct FailureCase {
  const char* mode;
  const char* says;
};

TEST_F(CddbLookup, NoMatchRefusalGarbageAndACutEntryGiveNoTitlesAndOneNote) {
  const FailureCase cases[] = {
      {"normal", "no match"},
      {"refuse", "connection refused"},
      {"garbage", "not CDDB"},
      {"cut", "cut short"},
  };
  for (const FailureCase& c : cases) {
    CddbTestServer server(c.mode);
    if (std::string(c.mode) == "cut")
      server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"a", "b", "c"}));
    ASSERT_TRUE(server.Start()) << c.mode;
    const host::CddbAnswer answer = Ask(server);
    EXPECT_TRUE(answer.titles.Empty()) << c.mode;
    EXPECT_NE(answer.note.find(c.says), std::string::npos) << c.mode << ": " << answer.note;
    EXPECT_NE(answer.note.find(IdText(kDisc)), std::string::npos) << answer.note;
    EXPECT_EQ(answer.note.find('\n'), std::string::npos);
    EXPECT_FALSE(Cached("rock")) << c.mode << ": nothing half-read is cached";
  }
}

TEST_F(CddbLookup, Latin1AndUtf8EntriesComeOutUtf8EvenUnderAUtf8Locale) {
  // The player runs in the user's locale; libcddb's patterns must still
  // match a line holding Latin-1 bytes.
  const std::string before = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (const std::string& entry :
       {Entry(kDisc, "Bj\xF6rk / Hom\xE9genic", {"J\xF3ga", "Bachelorette", "5 Years"}),
        Entry(kDisc, "Bj\xC3\xB6rk / Hom\xC3\xA9genic", {"J\xC3\xB3ga", "Bachelorette", "5 Years"})}) {
    TempFolder other;
    CddbTestServer server;
    server.Add("misc", IdText(kDisc), entry);
    ASSERT_TRUE(server.Start());
    host::CddbOptions options;
    options.setting = server.Cddbp();
    options.cacheDir = other.path();
    const host::CddbAnswer answer = host::LookUpDisc(kDisc, options);
    EXPECT_EQ(answer.titles.performer, "Bj\xC3\xB6rk") << answer.note;
    EXPECT_EQ(answer.titles.title, "Hom\xC3\xA9genic");
    EXPECT_EQ(answer.titles.Track(1).title, "J\xC3\xB3ga");
  }
  setlocale(LC_ALL, before.c_str());
}

TEST_F(CddbLookup, LongAndControlRiddenTextsAreCleaned) {
  CddbTestServer server;
  server.Add("rock", IdText(kDisc),
             Entry(kDisc, std::string(900, 'P') + " / T\x1B[31mitle", {std::string(900, 'x'), "b", "c"}));
  ASSERT_TRUE(server.Start());
  const host::CddbAnswer answer = Ask(server);
  EXPECT_EQ(answer.titles.performer.size(), host::kMaxTitleBytes) << answer.note;
  EXPECT_EQ(answer.titles.title, "T[31mitle");
  EXPECT_EQ(answer.titles.Track(1).title.size(), host::kMaxTitleBytes);
}

TEST_F(CddbLookup, TheCacheAnswersWithTheServerOffOrGone) {
  {
    CddbTestServer server;
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"Opening", "Guest / Duet", "Closing"}));
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(Ask(server).titles.Empty());
  }
  host::CddbOptions options;
  options.cacheDir = cache.path() + "/cddb";
  options.setting.kind = host::CddbSetting::Kind::kOff;
  const host::CddbAnswer offline = host::LookUpDisc(kDisc, options);
  EXPECT_TRUE(offline.fromCache);
  EXPECT_EQ(offline.titles.title, "First Album");
  EXPECT_EQ(offline.titles.Track(2), (host::TrackTitle{"Duet", "Guest"}));
  CddbTestServer refusing("refuse");
  ASSERT_TRUE(refusing.Start());
  EXPECT_EQ(Ask(refusing).titles, offline.titles) << "the cache is read before any server";
  // Off and not cached: nothing, and nothing to say.
  options.cacheDir = cache.path() + "/elsewhere";
  const host::CddbAnswer none = host::LookUpDisc(kDisc, options);
  EXPECT_TRUE(none.titles.Empty());
  EXPECT_TRUE(none.note.empty()) << none.note;
}

TEST(CddbEntry, WritesWholeEntriesWhereTheFoldersAreMissing) {
  TempFolder cache;
  host::DiscTitles titles;
  titles.performer = "The Band";
  titles.title = "Album";
  titles.tracks[1] = {"One", "The Band"};
  titles.tracks[3] = {"Three", "Guest"};
  const std::string dir = cache.path() + "/deep/er/cddb";
  ASSERT_TRUE(host::WriteCddbEntry(dir, "rock", kDisc, kDisc.id, titles));
  const host::CddbAnswer back = host::LookUpInCache(kDisc, dir);
  EXPECT_EQ(back.titles.performer, "The Band");
  EXPECT_EQ(back.titles.Track(1).title, "One");
  EXPECT_TRUE(back.titles.Track(2).title.empty());
  EXPECT_EQ(back.titles.Track(3), (host::TrackTitle{"Three", "Guest"}));
  EXPECT_FALSE(host::WriteCddbEntry(dir, "../x", kDisc, kDisc.id, titles));
  std::size_t files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) files += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST(CddbEntry, TheCacheFolderFollowsXdgCacheHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string saved = xdg != nullptr ? xdg : "";
  setenv("XDG_CACHE_HOME", "/var/tmp/xdg", 1);
  EXPECT_EQ(host::DefaultCddbCacheDir(), "/var/tmp/xdg/zembrovalithquarnex/cddb");
  setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_EQ(host::DefaultCddbCacheDir(), std::string(std::getenv("HOME")) + "/.cache/zembrovalithquarnex/cddb");
  if (xdg != nullptr) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
