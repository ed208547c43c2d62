/*
 * Runs CDDB lookups of one fixed disc against a CddbTestServer and checks the titles, the one-line
 * note, the server's log and the files left in the cache. A mode given to the server makes it
 * refuse, stall, flood or cut its answers, and many cases are run over both cddbp and HTTP. Since
 * the cache is read before any server, a test that expects the server to be asked needs a cache
 * folder without this disc. The CddbEntry tests leave the server out and call the cache's reader
 * and writer directly.
 */
#include "host/titles/cddb_lookup.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <time.h>

#include <chrono>
#include <filesystem>

#include "host/titles/cddb_entry.h"
#include "tests/host/titles/cddb_disc.h"
#include "tests/host/titles/cddb_test_server.h"

namespace {

using std::chrono::seconds;

// The starts are at 2, 42 and 82 seconds, whose digits add up to 2 + 6 + 10 = 18; the lead-out is
// at 122 seconds, 120 after the first track. With three tracks the identifier is 12007803.
const host::DiscKey kDisc = TestDisc({150, 3150, 6150}, 9150);

// GoogleTest builds a new fixture for each test, so tests do not share a cache, but the lookups
// inside one test do.
class CddbLookup : public ::testing::Test {
 protected:
  // Looks kDisc up through the given server, by HTTP or cddbp, with the cache in a subfolder that
  // need not exist yet.
  host::TitleAnswer Ask(const CddbTestServer& server, bool http = false) {
    host::CddbOptions options;
    options.setting = http ? server.Http() : server.Cddbp();
    options.cacheDir = cache.path() + "/cddb";
    options.timeout = seconds(3);
    return host::LookUpDisc(kDisc, options);
  }
  // Looks for the file by category and by kDisc's own identifier, in the folder Ask uses. Tests
  // that set another cacheDir have to check for themselves.
  bool Cached(const std::string& category) const {
    return std::filesystem::exists(cache.path() + "/cddb/" + category + "/" + IdText(kDisc));
  }
  TempFolder cache;
};

TEST_F(CddbLookup, AnExactMatchIsReadAndCached) {
  for (const bool http : {false, true}) {
    // Without this the HTTP pass would be answered from the entry the cddbp pass cached, and its
    // server would see no request.
    std::filesystem::remove_all(cache.path() + "/cddb");
    CddbTestServer server;
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"Opening", "Guest / Duet", "Closing"}));
    ASSERT_TRUE(server.Start());
    const host::TitleAnswer answer = Ask(server, http);
    EXPECT_TRUE(answer.note.empty()) << answer.note;
    EXPECT_FALSE(answer.fromCache);
    EXPECT_EQ(answer.titles.performer, "The Band") << (http ? "http" : "cddbp");
    EXPECT_EQ(answer.titles.title, "First Album");
    EXPECT_EQ(answer.titles.Track(1).title, "Opening");
    // A track text with " / " in it is split into performer and title, as DTITLE is.
    EXPECT_EQ(answer.titles.Track(2), (host::TrackTitle{"Duet", "Guest"}));
    EXPECT_EQ(answer.titles.Track(3).title, "Closing");
    EXPECT_TRUE(Cached("rock"));
    const auto log = server.Log();
    // The log over HTTP is one line longer, but the query is the second line either way.
    ASSERT_EQ(log.size(), http ? 4u : 3u) << "a greeting, one query and one read";
    EXPECT_EQ(log[1], "query " + IdText(kDisc));
    if (!http) {
      EXPECT_EQ(log[0], "hello anonymous localhost");
    }
  }
}

TEST_F(CddbLookup, OverHttpABodyEndsAtItsContentLengthThoughTheConnectionStaysOpen) {
  CddbTestServer server("keepalive");
  server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"Opening", "Duet", "Closing"}));
  ASSERT_TRUE(server.Start());
  const auto started = std::chrono::steady_clock::now();
  const host::TitleAnswer answer = Ask(server, true);
  EXPECT_EQ(answer.titles.title, "First Album") << answer.note;
  // Ask allows 3 seconds. A client that waited for the connection to close would use them up, so
  // an answer within 1 second shows that it stopped at the content length.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(CddbLookup, SeveralExactMatchesGiveTheFirst) {
  CddbTestServer server;
  server.Add("blues", IdText(kDisc), Entry(kDisc, "First / Listed", {"a", "b", "c"}));
  server.Add("rock", IdText(kDisc), Entry(kDisc, "Second / Listed", {"d", "e", "f"}));
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = Ask(server);
  EXPECT_EQ(answer.titles.performer, "First") << answer.note;
  // The entry is filed under the category of the match that was chosen, which here is the one
  // added first.
  EXPECT_TRUE(Cached("blues"));
}

TEST_F(CddbLookup, AnInexactMatchOnlyWhenItIsTheOnlyAnswer) {
  // Track 2 starts at 44 seconds instead of 42, so the digit sum is 20 rather than 18 and the
  // identifier 14007803.
  const host::DiscKey near = TestDisc({150, 3300, 6150}, 9150);  // another identifier
  ASSERT_NE(near.id, kDisc.id);
  {
    CddbTestServer server;
    server.Add("misc", IdText(near), Entry(near, "Near / Enough", {"a", "b", "c"}));
    server.AddInexact(IdText(kDisc), "misc", IdText(near));
    ASSERT_TRUE(server.Start());
    const host::TitleAnswer answer = Ask(server);
    EXPECT_EQ(answer.titles.title, "Enough") << answer.note;
    // Cached asks for kDisc's identifier, not that of the near disc, so the next lookup of the
    // same disc finds the entry.
    EXPECT_TRUE(Cached("misc")) << "cached under the disc's own identifier";
  }
  {
    // The block above left an entry for kDisc in the fixture's cache, which would answer this
    // lookup before the server could list its two matches.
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
    const host::TitleAnswer answer = host::LookUpDisc(kDisc, options);
    EXPECT_TRUE(answer.titles.Empty());
    // With two candidates none is taken; the note gives their number instead.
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
    // The other modes get no entry, and for "normal" that is what makes the server answer with no
    // match.
    if (std::string(c.mode) == "cut")
      server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"a", "b", "c"}));
    ASSERT_TRUE(server.Start()) << c.mode;
    const host::TitleAnswer answer = Ask(server);
    EXPECT_TRUE(answer.titles.Empty()) << c.mode;
    EXPECT_NE(answer.note.find(c.says), std::string::npos) << c.mode << ": " << answer.note;
    // The note names the disc by its identifier and, as the next check has it, stays on one line.
    EXPECT_NE(answer.note.find(IdText(kDisc)), std::string::npos) << answer.note;
    EXPECT_EQ(answer.note.find('\n'), std::string::npos);
    EXPECT_FALSE(Cached("rock")) << c.mode << ": nothing half-read is cached";
  }
}

TEST_F(CddbLookup, ARefusedGreetingIsOneNoteNamingTheServersAnswer) {
  for (const bool http : {false, true}) {
    CddbTestServer server("unregistered");
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"a", "b", "c"}));
    ASSERT_TRUE(server.Start());
    const host::TitleAnswer answer = Ask(server, http);
    EXPECT_TRUE(answer.titles.Empty());
    EXPECT_NE(answer.note.find("refused the greeting: \"500 Unknown developer email\""), std::string::npos)
        << (http ? "http: " : "cddbp: ") << answer.note;
  }
}

TEST_F(CddbLookup, TheGreetingSaysTheUserAndHostSet) {
  CddbTestServer server;
  server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"a", "b", "c"}));
  ASSERT_TRUE(server.Start());
  host::CddbOptions options;
  options.setting = server.Cddbp();
  std::string error;
  // Splits the text at the "@" into user and host and puts them into the setting. It has to come
  // after the assignment from the server, which would overwrite them.
  ASSERT_TRUE(host::ParseCddbHello("someone@example.org", options.setting, error)) << error;
  options.cacheDir = cache.path();
  EXPECT_FALSE(host::LookUpDisc(kDisc, options).titles.Empty());
  ASSERT_FALSE(server.Log().empty());
  EXPECT_EQ(server.Log()[0], "hello someone example.org");
}

// CPU time of the calling thread, which runs the lookup.
double ThreadSeconds() {
  // This clock counts the CPU time of the calling thread alone, so sleeping and the work of other
  // threads do not show up in it.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(CddbLookup, AnEntryThatNeverEndsIsCutOffBySizeOrTimeWithoutSpinning) {
  struct Case {
    const char* mode;
    bool http;
    const char* says;
  };
  // "endless" runs into the size limit and "trickle" into the time limit. Both are tried over each
  // protocol.
  const Case cases[] = {
      {"endless", false, "longer than 1 MiB"},
      {"endless", true, "longer than 1 MiB"},
      {"trickle", false, "no answer within 2 s"},
      {"trickle", true, "no answer within 2 s"},
  };
  for (const Case& c : cases) {
    CddbTestServer server(c.mode);
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"a", "b", "c"}));
    ASSERT_TRUE(server.Start());
    host::CddbOptions options;
    options.setting = c.http ? server.Http() : server.Cddbp();
    options.cacheDir = cache.path();
    // The note is expected to name this limit, "2 s", so the two must be changed together.
    options.timeout = seconds(2);
    const auto started = std::chrono::steady_clock::now();
    const double cpu = ThreadSeconds();
    const host::TitleAnswer answer = host::LookUpDisc(kDisc, options);
    const double spent = ThreadSeconds() - cpu;
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(answer.titles.Empty()) << c.mode;
    EXPECT_NE(answer.note.find(c.says), std::string::npos) << c.mode << (c.http ? " http: " : ": ") << answer.note;
    // Leaves 1.5 seconds over the timeout. A limit applied to each read on its own would start
    // again with every piece that trickles in and not hold to this.
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << c.mode << ": the whole lookup is bounded";
    // Waiting on a trickling server costs nothing; reading a flood costs
    // what reading a megabyte does, once.
    EXPECT_LT(spent, 0.5) << c.mode << ": CPU seconds spent";
    // cacheDir is the temporary folder itself in this test, so the category would lie directly
    // below it.
    EXPECT_FALSE(std::filesystem::exists(cache.path() + "/rock")) << c.mode;
  }
}

TEST_F(CddbLookup, AnEntryNotInUtf8IsReadAsWindows1252) {
  CddbTestServer server;
  // Bytes 0x85 and 0x92 to 0x96 tell Windows-1252 from Latin-1: here they are quotes, a dash and
  // an ellipsis, where ISO-8859-1 has control codes.
  server.Add("misc", IdText(kDisc), Entry(kDisc, "Artiste / L\x92\xE9t\xE9 \x96 \x93Live\x94", {"a\x85", "b", "c"}));
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = Ask(server);
  EXPECT_EQ(answer.titles.title, "L\u2019\u00E9t\u00E9 \u2013 \u201CLive\u201D") << answer.note;
  EXPECT_EQ(answer.titles.Track(1).title, "a\u2026");
}

TEST_F(CddbLookup, Latin1AndUtf8EntriesComeOutUtf8EvenUnderAUtf8Locale) {
  // The player runs in the user's locale, which must not change how the
  // entry's bytes are read.
  const std::string before = setlocale(LC_ALL, nullptr);
  // The old name is copied into a string first, because setlocale may reuse the storage of the
  // name it returned.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (const std::string& entry :
       {Entry(kDisc, "Bj\xF6rk / Hom\xE9genic", {"J\xF3ga", "Bachelorette", "5 Years"}),
        Entry(kDisc, "Bj\xC3\xB6rk / Hom\xC3\xA9genic", {"J\xC3\xB3ga", "Bachelorette", "5 Years"})}) {
    // A folder for each entry, or the second would be answered from the cache of the first and its
    // bytes would go unread.
    TempFolder other;
    CddbTestServer server;
    server.Add("misc", IdText(kDisc), entry);
    ASSERT_TRUE(server.Start());
    host::CddbOptions options;
    options.setting = server.Cddbp();
    options.cacheDir = other.path();
    const host::TitleAnswer answer = host::LookUpDisc(kDisc, options);
    EXPECT_EQ(answer.titles.performer, "Bj\xC3\xB6rk") << answer.note;
    EXPECT_EQ(answer.titles.title, "Hom\xC3\xA9genic");
    EXPECT_EQ(answer.titles.Track(1).title, "J\xC3\xB3ga");
  }
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  setlocale(LC_ALL, before.c_str());
}

TEST_F(CddbLookup, LongAndControlRiddenTextsAreCleaned) {
  CddbTestServer server;
  server.Add("rock", IdText(kDisc),
             Entry(kDisc, std::string(900, 'P') + " / T\x1B[31mitle", {std::string(900, 'x'), "b", "c"}));
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = Ask(server);
  // The limit holds for each text after the split at " / ": the 900-byte performer is cut, yet the
  // title behind it arrives. The letters are single bytes, so the cut falls exactly on the limit.
  EXPECT_EQ(answer.titles.performer.size(), host::kMaxTitleBytes) << answer.note;
  // Just the escape byte is dropped; the printable rest of the sequence stays.
  EXPECT_EQ(answer.titles.title, "T[31mitle");
  EXPECT_EQ(answer.titles.Track(1).title.size(), host::kMaxTitleBytes);
}

TEST_F(CddbLookup, TheCacheAnswersWithTheServerOffOrGone) {
  {
    // The server lives in this block only, so it is gone before the lookups below.
    CddbTestServer server;
    server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / First Album", {"Opening", "Guest / Duet", "Closing"}));
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(Ask(server).titles.Empty());
  }
  host::CddbOptions options;
  options.cacheDir = cache.path() + "/cddb";
  options.setting.kind = host::CddbSetting::Kind::kOff;
  const host::TitleAnswer offline = host::LookUpDisc(kDisc, options);
  EXPECT_TRUE(offline.fromCache);
  EXPECT_EQ(offline.titles.title, "First Album");
  EXPECT_EQ(offline.titles.Track(2), (host::TrackTitle{"Duet", "Guest"}));
  CddbTestServer refusing("refuse");
  ASSERT_TRUE(refusing.Start());
  // Ask uses the same cache folder as the first lookup, so the refusing server makes no difference
  // to the result.
  EXPECT_EQ(Ask(refusing).titles, offline.titles) << "the cache is read before any server";
  // Off and not cached: nothing, and nothing to say.
  options.cacheDir = cache.path() + "/elsewhere";
  const host::TitleAnswer none = host::LookUpDisc(kDisc, options);
  EXPECT_TRUE(none.titles.Empty());
  // With CDDB switched off, finding nothing is the expected outcome and gives no note.
  EXPECT_TRUE(none.note.empty()) << none.note;
}

TEST(CddbEntry, WritesWholeEntriesWhereTheFoldersAreMissing) {
  TempFolder cache;
  host::DiscTitles titles;
  titles.performer = "The Band";
  titles.title = "Album";
  titles.tracks[1] = {"One", "The Band"};
  // Track 2 is left out on purpose: the gap must come back as an empty title and not shift track
  // 3.
  titles.tracks[3] = {"Three", "Guest"};
  // None of these three folders exists yet; the writer has to make them.
  const std::string dir = cache.path() + "/deep/er/cddb";
  ASSERT_TRUE(host::WriteCddbEntry(dir, "rock", kDisc, kDisc.id, titles));
  const host::TitleAnswer back = host::LookUpInCache(kDisc, dir);
  EXPECT_EQ(back.titles.performer, "The Band");
  EXPECT_EQ(back.titles.Track(1).title, "One");
  EXPECT_TRUE(back.titles.Track(2).title.empty());
  EXPECT_EQ(back.titles.Track(3), (host::TrackTitle{"Three", "Guest"}));
  // A category becomes a folder name, so one that would lead out of the cache is refused.
  EXPECT_FALSE(host::WriteCddbEntry(dir, "../x", kDisc, kDisc.id, titles));
  std::size_t files = 0;
  // Counts the regular files at any depth, where a leftover temporary file would make it more than
  // one.
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) files += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST(CddbEntry, NoLinkInsideTheCacheIsFollowedAndItIsPrivate) {
  TempFolder cache, elsewhere;
  host::DiscTitles titles;
  titles.performer = "The Band";
  titles.title = "Album";
  const std::string dir = cache.path() + "/made/cddb";
  // A category folder that is a link: nothing is written through it, and
  // what lies behind it is not read.
  std::filesystem::create_directories(dir);
  std::filesystem::create_directory_symlink(elsewhere.path(), dir + "/rock");
  EXPECT_FALSE(host::WriteCddbEntry(dir, "rock", kDisc, kDisc.id, titles));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  // A proper entry for the same disc, written where the link below leads. It would be found if the
  // link were followed, so an empty result is down to the link.
  ASSERT_TRUE(host::WriteCddbEntry(elsewhere.path(), "jazz", kDisc, kDisc.id, titles));
  std::filesystem::create_directory_symlink(elsewhere.path() + "/jazz", dir + "/jazz");
  EXPECT_TRUE(host::ReadCddbEntry(dir, kDisc).Empty()) << "read through a linked category folder";
  // An entry that is a link is not read, and a write replaces the link
  // rather than writing through it.
  std::filesystem::create_directory(dir + "/misc");
  const std::string target = elsewhere.path() + "/jazz/" + IdText(kDisc);
  std::filesystem::create_symlink(target, dir + "/misc/" + IdText(kDisc));
  EXPECT_TRUE(host::ReadCddbEntry(dir, kDisc).Empty()) << "read through a linked entry";
  // Noted before the write, to compare with afterwards. The new title is longer than "Album", so a
  // write through the link would change the size.
  const auto before = std::filesystem::file_size(target);
  titles.title = "Another Album, Longer";
  ASSERT_TRUE(host::WriteCddbEntry(dir, "misc", kDisc, kDisc.id, titles));
  EXPECT_EQ(std::filesystem::file_size(target), before) << "written through a linked entry";
  // The link has given way to a regular file, which the next line reads back.
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/misc/" + IdText(kDisc)));
  EXPECT_EQ(host::ReadCddbEntry(dir, kDisc).title, "Another Album, Longer");
  // What is made is the user's alone.
  const std::string fresh = cache.path() + "/fresh/cddb";
  ASSERT_TRUE(host::WriteCddbEntry(fresh, "folk", kDisc, kDisc.id, titles));
  const auto mode = [](const std::string& path) {
    struct stat about {};
    stat(path.c_str(), &about);
    // Masks off the file type and keeps the permission bits along with setuid, setgid and sticky.
    // If stat failed, the zeroed struct gives 0, which matches none of the modes expected below.
    return about.st_mode & 07777;
  };
  // The folders made on the way count too, not just the last one.
  EXPECT_EQ(mode(cache.path() + "/fresh"), 0700u);
  EXPECT_EQ(mode(fresh), 0700u);
  EXPECT_EQ(mode(fresh + "/folk"), 0700u);
  EXPECT_EQ(mode(fresh + "/folk/" + IdText(kDisc)), 0600u);
}

TEST(CddbEntry, TheCacheFolderFollowsXdgCacheHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Copied, since the setenv calls below may invalidate the pointer from getenv. After that the
  // pointer serves only to tell a variable that was unset from one that was empty.
  const std::string saved = xdg != nullptr ? xdg : "";
  setenv("XDG_CACHE_HOME", "/var/tmp/xdg", 1);
  EXPECT_EQ(host::DefaultCddbCacheDir(), "/var/tmp/xdg/zembrovalithquarnex/cddb");
  setenv("XDG_CACHE_HOME", "relative", 1);
  // A relative XDG_CACHE_HOME is ignored in favour of .cache in the home folder. HOME must be set
  // for this check.
  EXPECT_EQ(host::DefaultCddbCacheDir(), std::string(std::getenv("HOME")) + "/.cache/zembrovalithquarnex/cddb");
  if (xdg != nullptr) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
