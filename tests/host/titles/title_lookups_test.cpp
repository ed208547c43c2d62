#include "host/titles/title_lookups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "host/titles/cddb_entry.h"
#include "tests/host/titles/cddb_disc.h"
#include "tests/host/titles/cddb_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const host::DiscKey kDisc = TestDisc({150, 3150, 6150}, 9150);
// Differs from kDisc in its number of tracks and its offsets, so the two count as separate discs.
const host::DiscKey kOther = TestDisc({150, 20000}, 40000);

host::CddbOptions Options(const host::CddbSetting& setting, const TempFolder& cache, seconds timeout = seconds(3)) {
  host::CddbOptions options;
  options.setting = setting;
  options.cacheDir = cache.path();
  options.timeout = timeout;
  return options;
}

TEST(TitleLookups, AStalledServerNeverHoldsTheCallerAndIsGivenUpAfterTheTimeout) {
  CddbTestServer server("stall");  // holds each connection 30 s
  ASSERT_TRUE(server.Start());
  TempFolder cache;
  host::TitleLookups lookups(CddbOnly(Options(server.Cddbp(), cache, seconds(2))));
  const auto asked = Clock::now();
  lookups.Request(kDisc);
  // No value means still looking; a lookup that has failed gives a value that is empty. Callers
  // have to tell the two apart.
  const bool pending = !lookups.Answer(kDisc).has_value();
  const auto returned = Clock::now();
  EXPECT_LT(returned - asked, milliseconds(100)) << "Request returns at once";
  EXPECT_TRUE(pending);
  // Long enough for the 2 s timeout to run out, and far below the 30 s for which the server holds
  // the connection.
  ASSERT_TRUE(lookups.WaitIdle(seconds(8)));
  const auto gaveUp = Clock::now() - asked;
  EXPECT_GE(gaveUp, milliseconds(900)) << "it waited for the server";
  EXPECT_LT(gaveUp, seconds(6)) << "and not for its 30 s";
  ASSERT_TRUE(lookups.Answer(kDisc).has_value());
  EXPECT_TRUE(lookups.Answer(kDisc)->Empty());
  ASSERT_EQ(lookups.Notes().size(), 1u);
  // The seconds in the note are the timeout given above, so the two change together.
  EXPECT_NE(lookups.Notes()[0].find("no answer within 2 s"), std::string::npos) << lookups.Notes()[0];
}

// The end does not wait on a stalled server beyond its bound; the thread
// left in the lookup ends by itself later, into the state it still holds.
TEST(TitleLookups, TheEndWaitsOnAStalledServerOnlyItsBound) {
  CddbTestServer server("stall");
  ASSERT_TRUE(server.Start());
  TempFolder cache;
  // Held by pointer so that reset can end it at a chosen moment and the destructor alone is timed.
  auto lookups = std::make_unique<host::TitleLookups>(CddbOnly(Options(server.Cddbp(), cache, seconds(1))));
  lookups->Request(kDisc);
  // A false return shows that the lookup is still waiting on the server; otherwise the end below
  // would have nothing to wait for.
  ASSERT_FALSE(lookups->WaitIdle(milliseconds(300))) << "the server answered";
  const auto t0 = Clock::now();
  lookups.reset();
  EXPECT_LT(Clock::now() - t0, host::TitleLookups::kEndBound * 3);
  // The lookup has a timeout of 1 s and some 300 ms of it have passed, so 1500 ms more sees it
  // finished before the server and the cache folder are destroyed.
  std::this_thread::sleep_for(milliseconds(1500));  // the parked lookup gives up meanwhile
}

TEST(TitleLookups, ADiscIsLookedUpOnceARun) {
  CddbTestServer server;
  server.Add("rock", IdText(kDisc), Entry(kDisc, "The Band / Album", {"a", "b", "c"}));
  ASSERT_TRUE(server.Start());
  TempFolder cache;
  host::TitleLookups lookups(CddbOnly(Options(server.Cddbp(), cache)));
  lookups.Request(kDisc);
  lookups.Request(kDisc);
  ASSERT_TRUE(lookups.WaitIdle(seconds(8)));
  // The repeats come at different stages: right behind the first request, after an answer with
  // titles, and for kOther after an answer without. None of them may start another lookup.
  lookups.Request(kDisc);
  lookups.Request(kOther);  // no match: noted once
  lookups.Request(kOther);
  ASSERT_TRUE(lookups.WaitIdle(seconds(8)));
  lookups.Request(kOther);
  ASSERT_TRUE(lookups.WaitIdle(seconds(8)));
  EXPECT_EQ(lookups.Answer(kDisc)->title, "Album");
  EXPECT_TRUE(lookups.Answer(kOther)->Empty());
  EXPECT_EQ(lookups.ServerLookups(), 2);
  int queries = 0;
  // rfind with position 0 matches only at the start of the line, so a command that merely contains
  // the word is not counted.
  for (const std::string& line : server.Log()) queries += line.rfind("query ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(queries, 2);
  // The one note is for kOther, which the server does not know; a disc that was named leaves none.
  EXPECT_EQ(lookups.Notes().size(), 1u);
}

TEST(TitleLookups, ACachedDiscIsNamedWhileAnotherWaitsOnTheServer) {
  CddbTestServer server("stall");
  ASSERT_TRUE(server.Start());
  TempFolder cache;
  host::DiscTitles known;
  known.title = "Known";
  known.tracks[1] = {"One", ""};
  // Only kOther is in the cache, so kDisc has to go to the server and stall there.
  ASSERT_TRUE(host::WriteCddbEntry(cache.path(), "misc", kOther, kOther.id, known));
  host::TitleLookups lookups(CddbOnly(Options(server.Cddbp(), cache, seconds(2))));
  lookups.Request(kDisc);  // stalls
  const auto asked = Clock::now();
  lookups.Request(kOther);
  while (!lookups.Answer(kOther) && Clock::now() - asked < seconds(5)) std::this_thread::sleep_for(milliseconds(5));
  // The stalled lookup needs 2 s to give up, so an answer within 900 ms cannot have queued behind
  // it.
  EXPECT_LT(Clock::now() - asked, milliseconds(900)) << "not behind the stalled lookup";
  ASSERT_TRUE(lookups.Answer(kOther).has_value());
  EXPECT_EQ(lookups.Answer(kOther)->title, "Known");
  EXPECT_FALSE(lookups.Answer(kDisc).has_value()) << "still waiting on the server";
  EXPECT_TRUE(lookups.WaitIdle(seconds(8)));
}

TEST(TitleLookups, WithLookupsOffOnlyTheCacheIsRead) {
  TempFolder cache;
  host::DiscTitles known;
  known.title = "Known";
  ASSERT_TRUE(host::WriteCddbEntry(cache.path(), "misc", kOther, kOther.id, known));
  host::CddbSetting off;
  off.kind = host::CddbSetting::Kind::kOff;
  host::TitleLookups lookups(CddbOnly(Options(off, cache)));
  lookups.Request(kOther);
  lookups.Request(kDisc);
  ASSERT_TRUE(lookups.WaitIdle(seconds(5)));
  EXPECT_EQ(lookups.Answer(kOther)->title, "Known");
  // A disc missing from the cache still gets its final, empty answer, and no note, because no
  // server was there to fail.
  EXPECT_TRUE(lookups.Answer(kDisc)->Empty());
  EXPECT_EQ(lookups.ServerLookups(), 0);
  EXPECT_TRUE(lookups.Notes().empty());
}

// A source that answers from what the test gives it, and logs each call.
class StandIn : public host::TitleSource {
 public:
  StandIn(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  host::TitleAnswer FromCache(const host::DiscKey&) override { return Log("cache", cached); }
  bool AsksServer() const override { return asks; }
  host::TitleAnswer FromServer(const host::DiscKey&) override { return Log("server", served); }
  // An empty cached or served title stands for a source that does not know the disc in that pass.
  std::string cached, served, note;
  bool asks = true;

 private:
  host::TitleAnswer Log(const std::string& where, const std::string& title) {
    log_->push_back(name_ + " " + where);  // one call at a time: the server pass follows the cache pass
    host::TitleAnswer answer;
    answer.titles.title = title;
    // The note goes out only when the server pass found nothing, so a note in the results shows
    // that this source's server was really asked.
    if (where == "server" && title.empty()) answer.note = note;
    return answer;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// Every cache before any server; the servers in order until one names the
// disc; the notes of those asked only when none did; a source that asks no
// server is not asked.
TEST(TitleLookups, TheSourcesAreTriedInOrderCachesFirst) {
  // A hit ends the search at once: in the first case C's cache is not even read. The case where B
  // asks no server still expects B's cache to be read; only its server call is left out.
  const struct {
    const char* what;
    std::string cachedB, servedA, servedC;
    bool asksB;
    std::string title;
    std::vector<std::string> calls, notes;
  } cases[] = {
      {"the second cache", "In B's cache", "", "", true, "In B's cache", {"A cache", "B cache"}, {}},
      {"the first server", "", "From A", "", true, "From A", {"A cache", "B cache", "C cache", "A server"}, {}},
      {"the last server",
       "",
       "",
       "From C",
       true,
       "From C",
       {"A cache", "B cache", "C cache", "A server", "B server", "C server"},
       {}},
      {"a source that asks no server",
       "",
       "",
       "From C",
       false,
       "From C",
       {"A cache", "B cache", "C cache", "A server", "C server"},
       {}},
      {"none",
       "",
       "",
       "",
       true,
       "",
       {"A cache", "B cache", "C cache", "A server", "B server", "C server"},
       {"A failed", "C failed"}},
  };
  for (const auto& c : cases) {
    // Declared before the lookups, and so destroyed after them: the sources keep a plain pointer
    // to it.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<host::TitleSource>> sources;
    for (const char* name : {"A", "B", "C"}) {
      auto source = std::make_unique<StandIn>(name, &log);
      if (std::string(name) == "A") {
        source->served = c.servedA;
        source->note = "A failed";
      }
      // B is given no note, so when all three fail only those of A and C are expected.
      if (std::string(name) == "B") {
        source->cached = c.cachedB;
        source->asks = c.asksB;
      }
      if (std::string(name) == "C") {
        source->served = c.servedC;
        source->note = "C failed";
      }
      sources.push_back(std::move(source));
    }
    host::TitleLookups lookups(std::move(sources));
    lookups.Request(kDisc);
    ASSERT_TRUE(lookups.WaitIdle(seconds(5))) << c.what;
    ASSERT_TRUE(lookups.Answer(kDisc).has_value()) << c.what;
    EXPECT_EQ(lookups.Answer(kDisc)->title, c.title) << c.what;
    // The log has no lock of its own; it is read here only after WaitIdle has returned true.
    EXPECT_EQ(log, c.calls) << c.what;
    EXPECT_EQ(lookups.Notes(), c.notes) << c.what;
  }
}

}  // namespace
