/*
 * Looks discs up against a MusicBrainz server run on this machine and checks the titles, the note,
 * the requests the server logged and what reached the cache. The JSON it serves is built inside
 * out: Medium goes into Release, Release into Releases, and the result is registered under the id
 * IdOf computes, before the server starts. Options then ties the server's address to a cache
 * folder fresh for each case, so no case sees another's cached answer. The MusicBrainzAnswer and
 * MusicBrainzSetting tests call the parsers directly, with no server, and the last test puts
 * MusicBrainz and CDDB behind one TitleLookups.
 */
#include "host/titles/musicbrainz_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "host/titles/cddb_source.h"
#include "host/titles/musicbrainz_answer.h"
#include "host/titles/musicbrainz_disc_id.h"
#include "host/titles/musicbrainz_source.h"
#include "host/titles/title_lookups.h"
#include "tests/host/titles/cddb_disc.h"
#include "tests/host/titles/cddb_test_server.h"
#include "tests/host/titles/musicbrainz_test_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Sets the lead-out on the key itself after TestDisc, since IdOf reads it from there for the disc
// id.
host::DiscKey Disc(std::vector<std::uint32_t> offsets, std::uint32_t leadOut) {
  host::DiscKey key = TestDisc(std::move(offsets), leadOut);
  key.leadOut = leadOut;
  return key;
}

// Three tracks of 3000 frames each (3150 - 150, 6150 - 3150, 9150 - 6150), which is 40 s at 75
// frames a second. Medium's track length of 40000 ms agrees with it, so change the two together.
const host::DiscKey kDisc = Disc({150, 3150, 6150}, 9150);

// A disc without an id fails the test but does not end it: the fatal ASSERT macros cannot be used
// in a function that returns a value.
std::string IdOf(const host::DiscKey& key) {
  host::MusicBrainzDisc disc;
  std::string why;
  EXPECT_TRUE(host::MusicBrainzDiscOf(key.firstTrack, key.offsets, key.leadOut, disc, why)) << why;
  return disc.id;
}

// A medium as the web service gives it: position, its discs' ids and
// tables, and its tracks' titles (a track "Title|Credit" has a credit of
// its own).
std::string Medium(int position, const std::vector<std::string>& discs, const std::string& offsets,
                   std::uint32_t sectors, const std::vector<std::string>& tracks) {
  // Texts go into the JSON unescaped, so a quote or backslash in a title must come already
  // escaped. The offset count is taken from the number of tracks, not from the offsets text; a
  // caller that wants a consistent table passes as many offsets as tracks.
  std::string json = "{\"position\": " + std::to_string(position) +
                     ", \"format\": \"CD\", \"track-count\": " + std::to_string(tracks.size()) + ", \"discs\": [";
  for (std::size_t i = 0; i < discs.size(); ++i) {
    // The std::string in the middle makes this a string concatenation; two bare literals cannot be
    // added. Every disc of the medium gets the same sectors and offsets and differs by id alone.
    json += (i > 0 ? ", " : "") + std::string("{\"id\": \"") + discs[i] +
            "\", \"sectors\": " + std::to_string(sectors) + ", \"offset-count\": " + std::to_string(tracks.size()) +
            ", \"offsets\": [" + offsets + "]}";
  }
  json += "], \"tracks\": [";
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // "Two|Solo" gives the title "Two" and the credit "Solo". Without a bar, find returns npos and
    // substr(0, npos) keeps the whole text as the title.
    const std::size_t bar = tracks[i].find('|');
    const std::string title = tracks[i].substr(0, bar);
    json += (i > 0 ? ", " : "") + std::string("{\"id\": \"t") + std::to_string(i) +
            "\", \"position\": " + std::to_string(i + 1) + ", \"number\": \"" + std::to_string(i + 1) +
            "\", \"title\": \"" + title + "\", \"length\": 40000, \"recording\": {\"id\": \"r\", \"title\": \"" +
            title + "\"}";
    // The credit is left out, not written empty, when the track has none, so that the lookup has
    // to fall back on the release's credit.
    if (bar != std::string::npos)
      json += ", \"artist-credit\": [{\"name\": \"" + tracks[i].substr(bar + 1) + "\", \"joinphrase\": \"\"}]";
    json += "}";
  }
  return json + "]}";
}

// credits is the inside of the artist-credit list, one or more JSON objects already joined by
// commas; media are finished objects from Medium or OddMedium.
std::string Release(const std::string& title, const std::string& credits, const std::vector<std::string>& media) {
  std::string json = "{\"id\": \"rel\", \"title\": \"" + title + "\", \"status\": \"Official\", \"artist-credit\": [" +
                     credits + "], \"media\": [";
  for (std::size_t i = 0; i < media.size(); ++i) json += (i > 0 ? ", " : "") + media[i];
  return json + "]}";
}

// head is put before the releases as it stands, so unless it is empty it must end in a comma.
std::string Releases(const std::vector<std::string>& releases, const std::string& head) {
  std::string json = "{" + head + "\"releases\": [";
  for (std::size_t i = 0; i < releases.size(); ++i) json += (i > 0 ? ", " : "") + releases[i];
  return json + "]}";
}

const char kCredits[] =
    "{\"name\": \"\\u041a\\u0438\\u043d\\u043e\", \"joinphrase\": \" & \", \"artist\": {\"id\": \"a\"}}, "
    "{\"name\": \"Guest\", \"joinphrase\": \"\"}";
const char kKino[] = "\u041A\u0438\u043D\u043E & Guest";

// The answer to the disc's id: another release first, then the one whose
// second medium holds the disc.
std::string ByIdAnswer(const std::string& id) {
  // The first release has the very table of kDisc under another disc id, so choosing by table or
  // by list order would give "Other Release". The right one holds the id as the second disc of its
  // second medium, so looking at just the first disc or medium would miss it.
  return Releases({Release("Other Release", "{\"name\": \"Someone\", \"joinphrase\": \"\"}",
                           {Medium(1, {"AnotherDiscIdAnotherDiscIdAn-"}, "150, 3150, 6150", 9150, {"x", "y", "z"})}),
                   Release("\\u0413\\u0440\\u0443\\u043f\\u043f\\u0430 \\u043a\\u0440\\u043e\\u0432\\u0438", kCredits,
                           {Medium(1, {"FirstMediumFirstMediumFirst-"}, "150, 20000", 40000, {"p", "q"}),
                            Medium(2, {"SomeOtherDiscOnIt0000000000-", id}, "150, 3150, 6150", 9150,
                                   {"One", "Two|Solo", "Three"})})},
                  "\"id\": \"" + id + "\", \"sectors\": 9150, \"offset-count\": 3, \"offsets\": [150, 3150, 6150], ");
}

// The cache is a subfolder that is not created here; tests of failures take its absence as proof
// that nothing was stored. Where the server's own address is used, this is called after Start().
host::MusicBrainzOptions Options(const MusicBrainzTestServer& server, const TempFolder& cache,
                                 milliseconds timeout = milliseconds(3000)) {
  host::MusicBrainzOptions options;
  options.setting = server.Setting();
  options.cacheDir = cache.path() + "/musicbrainz";
  options.timeout = timeout;
  return options;
}

TEST(MusicBrainzLookup, ADiscIdMatchGivesTheReleaseWhoseMediumHoldsTheDisc) {
  TempFolder cache;
  MusicBrainzTestServer server;
  const std::string id = IdOf(kDisc);
  server.Answer(id, ByIdAnswer(id));
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache));
  EXPECT_TRUE(answer.note.empty()) << answer.note;
  EXPECT_EQ(answer.titles.title, "\u0413\u0440\u0443\u043F\u043F\u0430 \u043A\u0440\u043E\u0432\u0438");
  EXPECT_EQ(answer.titles.performer, kKino) << "the artist credit, joined";
  // Track 1 has no credit of its own and takes the release's joined one; track 2 keeps "Solo".
  EXPECT_EQ(answer.titles.Track(1), (host::TrackTitle{"One", kKino}));
  EXPECT_EQ(answer.titles.Track(2), (host::TrackTitle{"Two", "Solo"}));
  EXPECT_EQ(answer.titles.Track(3).title, "Three");
  const auto log = server.Log();
  // A match by id ends the lookup, with no request by table after it.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/ws/2/discid/" + id + "?inc=recordings+artist-credits&fmt=json");
  // rfind from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(log[0].agent.rfind(std::string("zembrovalithquarnex/") + ZQ_VERSION + " (", 0), 0u) << log[0].agent;
  // Cached: read back with the service off.
  const host::TitleAnswer cached = host::LookUpMusicBrainzCache(kDisc, cache.path() + "/musicbrainz");
  EXPECT_TRUE(cached.fromCache);
  EXPECT_EQ(cached.titles, answer.titles);
}

// A disc numbered from track 4: the medium's first track is the disc's
// track 4, and its titles are the disc's by number, cached so too.
TEST(MusicBrainzLookup, ADiscNumberedFromAnotherTrackHasTheMediumsTitlesByItsNumbers) {
  TempFolder cache;
  MusicBrainzTestServer server;
  // Only the first track number differs from kDisc; the offsets and lead-out stay, so a changed id
  // can come from nothing else.
  host::DiscKey from4 = kDisc;
  from4.firstTrack = 4;
  const std::string id = IdOf(from4);
  ASSERT_NE(id, IdOf(kDisc)) << "the id counts the first track";
  server.Answer(id, ByIdAnswer(id));
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = host::LookUpMusicBrainzServer(from4, Options(server, cache));
  EXPECT_TRUE(answer.note.empty()) << answer.note;
  // The disc's number is the medium's position plus firstTrack - 1: position 1 becomes 4, and
  // position 3 becomes 6.
  EXPECT_EQ(answer.titles.Track(4).title, "One");
  EXPECT_EQ(answer.titles.Track(5), (host::TrackTitle{"Two", "Solo"}));
  EXPECT_EQ(answer.titles.Track(6).title, "Three");
  EXPECT_TRUE(answer.titles.Track(1).title.empty()) << "no track 1 on this disc";
  const host::TitleAnswer cached = host::LookUpMusicBrainzCache(from4, cache.path() + "/musicbrainz");
  EXPECT_EQ(cached.titles, answer.titles);
}

// "Close" is off by 2 and 1 frames in two offsets, "Far" by 1850 in each of two and by 849 in its
// sectors. "Four Tracks" repeats the disc's offsets and sectors exactly, and its extra track is
// what rules it out. "Close" stands last, so taking the first release would fail.
TEST(MusicBrainzLookup, WithoutAReleaseForTheIdTheTableFindsTheClosestAtARequestASecond) {
  TempFolder cache;
  MusicBrainzTestServer server;
  const std::string id = IdOf(kDisc);
  server.Answer(
      id,
      Releases(
          {Release("Far", kCredits, {Medium(1, {"FarFarFar"}, "150, 5000, 8000", 9999, {"a", "b", "c"})}),
           Release("Four Tracks", kCredits, {Medium(1, {"Four"}, "150, 3150, 6150, 7000", 9150, {"a", "b", "c", "d"})}),
           Release("Close", kCredits, {Medium(1, {"CloseCloseClose"}, "150, 3152, 6149", 9150, {"c1", "c2", "c3"})})},
          "\"release-count\": 3, \"release-offset\": 0, "),
      true);
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache));
  EXPECT_EQ(answer.titles.title, "Close") << answer.note;
  EXPECT_EQ(answer.titles.Track(3).title, "c3");
  const auto log = server.Log();
  ASSERT_EQ(log.size(), 2u) << "by id, then by table";
  // The table is sent as first track 1, last track 3, lead-out 9150, then the track offsets.
  EXPECT_NE(log[1].target.find("?toc=1+3+9150+150+3150+6150&"), std::string::npos) << log[1].target;
  // The 0.05 s below a full second is slack for the times the server notes on arrival.
  EXPECT_GE(log[1].at - log[0].at, 0.95) << "one request a second";
}

// The server is given no answers, so both the request by id and the one by table find nothing.
// That is a result and not a failure, hence the empty note.
TEST(MusicBrainzLookup, NoReleaseAnywhereIsNoTitlesAndNoNote) {
  TempFolder cache;
  MusicBrainzTestServer server;
  ASSERT_TRUE(server.Start());
  const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache));
  EXPECT_TRUE(answer.titles.Empty());
  EXPECT_TRUE(answer.note.empty()) << answer.note;
  EXPECT_EQ(server.Log().size(), 2u);
}

// The request after a 503 goes out once its Retry-After has passed: a
// second (what the rate limit would wait anyway) and two, longer than the
// rate limit, within a lookup of 5 s.
TEST(MusicBrainzLookup, A503IsWaitedOutOnceWhenItsRetryAfterFits) {
  for (const char* retryAfter : {"1", "2"}) {
    SCOPED_TRACE(retryAfter);
    TempFolder cache;
    // In this mode the first request gets the 503 and the next one the answer, so two log entries
    // mean one retry.
    MusicBrainzTestServer server("busy");
    server.RetryAfter(retryAfter);
    const std::string id = IdOf(kDisc);
    server.Answer(id, ByIdAnswer(id));
    ASSERT_TRUE(server.Start());
    // The default 3 s would leave little room after a wait of 2 s.
    const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache, milliseconds(5000)));
    EXPECT_EQ(answer.titles.performer, kKino) << answer.note;
    const auto log = server.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_GE(log[1].at - log[0].at, std::stod(retryAfter) - 0.05) << "the second request waited for Retry-After";
  }
}

TEST(MusicBrainzLookup, ARetryAfterBeyondTheTimeLeftIsNotWaitedFor) {
  // 4 s is past the 3 s the lookup has. The other two overflow 64 bits once turned into
  // milliseconds: 100000000000000000 * 1000 is 10^20, above about 9.2 * 10^18. A wrapped value
  // could pass for a short wait and send a second request.
  for (const char* retryAfter : {"4", "100000000000000000", "9223372036854775807"}) {
    TempFolder cache;
    MusicBrainzTestServer server("busy");
    server.RetryAfter(retryAfter);
    const std::string id = IdOf(kDisc);
    server.Answer(id, ByIdAnswer(id));
    ASSERT_TRUE(server.Start());
    const auto started = std::chrono::steady_clock::now();
    const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache));
    // Half the time limit: the lookup has to give up on reading Retry-After, not sit out its 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1500)) << retryAfter;
    EXPECT_TRUE(answer.titles.Empty()) << retryAfter;
    EXPECT_NE(answer.note.find("busy (HTTP 503)"), std::string::npos) << retryAfter << ": " << answer.note;
    EXPECT_EQ(server.Log().size(), 1u) << retryAfter << ": no second request";
  }
}

// Hosts are compared by name, not by the address they resolve to. A redirect that is refused ends
// the lookup with a note, while one that is followed is cached under the disc like a direct
// answer.
TEST(MusicBrainzLookup, ARedirectIsFollowedOnlyOnTheHostAsked) {
  struct Case {
    const char* to;  // the host the server sends the lookup on to
    bool followed;
  };
  // The same server either way: by another name it is another host.
  for (const Case c : {Case{"127.0.0.1", true}, Case{"localhost", false}}) {
    TempFolder cache;
    MusicBrainzTestServer server;
    server.RedirectTo(c.to);
    const std::string id = IdOf(kDisc);
    server.Answer(id, ByIdAnswer(id));
    ASSERT_TRUE(server.Start());
    const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, Options(server, cache));
    const auto log = server.Log();
    if (c.followed) {
      EXPECT_EQ(answer.titles.performer, kKino) << c.to << ": " << answer.note;
      ASSERT_EQ(log.size(), 2u) << c.to;
      // The question mark in the prefix makes sure the whole id was carried over to the new path.
      EXPECT_EQ(log[1].target.rfind("/moved/ws/2/discid/" + id + "?", 0), 0u) << log[1].target;
      EXPECT_TRUE(host::LookUpMusicBrainzCache(kDisc, cache.path() + "/musicbrainz").fromCache) << c.to;
    } else {
      EXPECT_TRUE(answer.titles.Empty()) << c.to;
      EXPECT_NE(answer.note.find("redirect to another host"), std::string::npos) << answer.note;
      EXPECT_EQ(log.size(), 1u) << c.to << ": the other host is not asked";
      EXPECT_FALSE(std::filesystem::exists(cache.path() + "/musicbrainz")) << c.to << ": nothing cached";
    }
  }
}

// A port nothing listens on.
std::uint16_t ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets bind choose a free one; getsockname then writes the chosen port
  // back into this struct.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
  getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
  // listen was never called and the socket is gone, so a connection to the port is refused at once
  // instead of timing out.
  close(s);
  return ntohs(at.sin_port);
}

// Counts CPU time of the calling thread alone. Time spent asleep or waiting on a socket adds
// nothing, so the difference of two calls shows whether a lookup spun while it waited. 1 s and
// 500000000 ns give 1.5.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(MusicBrainzLookup, FailuresAreOneNoteEachAndTheWholeLookupIsBounded) {
  struct Case {
    const char* mode;
    const char* says;
  };
  // The text expected for "stall" contains the 2000 ms timeout set below; change both together.
  const Case cases[] = {
      {"always-busy", "busy (HTTP 503)"}, {"stall", "no answer within 2 s"}, {"garbage", "not the web service's"},
      {"huge", "longer than 1 MiB"},      {"refused", "connection refused"},
  };
  for (const Case& c : cases) {
    TempFolder cache;
    const bool refused = std::string(c.mode) == "refused";
    // "refused" is no mode of the server. The server object is made but not started, and the
    // setting is pointed at a closed port instead.
    MusicBrainzTestServer server(refused ? "normal" : c.mode);
    const std::string id = IdOf(kDisc);
    server.Answer(id, ByIdAnswer(id));
    if (!refused) {
      ASSERT_TRUE(server.Start()) << c.mode;
    }
    host::MusicBrainzOptions options = Options(server, cache, milliseconds(2000));
    if (refused) options.setting.base = "http://127.0.0.1:" + std::to_string(ClosedPort());
    const auto started = std::chrono::steady_clock::now();
    const double cpu = ThreadSeconds();
    const host::TitleAnswer answer = host::LookUpMusicBrainzServer(kDisc, options);
    const double spent = ThreadSeconds() - cpu;
    // The 2 s limit covers the whole lookup, retries included; the other 1.5 s is slack for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(3500)) << c.mode;
    EXPECT_LT(spent, 0.5) << c.mode << ": CPU seconds";
    EXPECT_TRUE(answer.titles.Empty()) << c.mode;
    EXPECT_NE(answer.note.find(c.says), std::string::npos) << c.mode << ": " << answer.note;
    // The note carries the disc id, so that it can be matched to its disc, and stays on a single
    // line.
    EXPECT_NE(answer.note.find(id), std::string::npos) << answer.note;
    EXPECT_EQ(answer.note.find('\n'), std::string::npos) << c.mode;
    EXPECT_FALSE(std::filesystem::exists(cache.path() + "/musicbrainz")) << c.mode << ": nothing cached";
  }
}

TEST(MusicBrainzAnswer, OddShapesAreMissingTextsNeverAFailure) {
  struct Case {
    const char* what;
    std::string json;
    host::MusicBrainzPick pick;
  };
  // kNotJson also covers valid JSON of the wrong outer shape, such as a list at the top or
  // releases that are a number; an error object or an empty list is kNone. In "wrong types
  // everywhere" the tracks list has three entries, as many as the disc, yet none is an object and
  // nothing is picked.
  const Case cases[] = {
      {"not JSON", "{\"releases\": [", host::MusicBrainzPick::kNotJson},
      {"not an object", "[1, 2]", host::MusicBrainzPick::kNotJson},
      {"the service's error", "{\"error\": \"Not Found\"}", host::MusicBrainzPick::kNone},
      {"releases not a list", "{\"releases\": 7}", host::MusicBrainzPick::kNotJson},
      {"no releases", "{\"releases\": []}", host::MusicBrainzPick::kNone},
      {"wrong types everywhere",
       "{\"releases\": [{\"title\": 5, \"media\": [{\"discs\": 3, \"tracks\": [1, \"a\", null]}]}, null, 4]}",
       host::MusicBrainzPick::kNone},
      {"a medium of other length", Releases({Release("X", kCredits, {Medium(1, {"Y"}, "150", 9150, {"a"})})}, ""),
       host::MusicBrainzPick::kNone},
      {"offsets of the wrong type are far, not fatal",
       Releases({Release("X", kCredits, {Medium(1, {"Y"}, "\"150\", null, -5", 9150, {"a", "b", "c"})})}, ""),
       host::MusicBrainzPick::kFound},
  };
  for (const Case& c : cases) {
    // No disc here has the id "none", so the choice falls to the table and the number of tracks.
    host::DiscTitles titles;
    EXPECT_EQ(host::TitlesFromMusicBrainz(c.json, "none", kDisc, titles), c.pick) << c.what;
  }
}

// A medium whose numbers are given as the answer's text: its disc's sectors
// and offsets ("" for no disc), and each track's length.
std::string OddMedium(const std::string& sectors, const std::string& offsets, const std::string& length) {
  std::string json = "{\"position\": 1, \"discs\": [";
  // With no offsets the disc is left out altogether and sectors goes unused; the track lengths are
  // then what is left to compare with the disc.
  if (!offsets.empty()) json += "{\"id\": \"Odd\", \"sectors\": " + sectors + ", \"offsets\": [" + offsets + "]}";
  json += "], \"tracks\": [";
  for (int i = 1; i <= 3; ++i) {
    json += (i > 1 ? ", " : "") + std::string("{\"position\": ") + std::to_string(i) + ", \"title\": \"w" +
            std::to_string(i) + "\", \"length\": " + length + "}";
  }
  return json + "]}";
}

// The exact release is at distance 0, so a sum that wraps below zero would beat it. In the first
// case (max - 150) + (max - 3150) is 2^64 - 3302, which wraps to -3302 in a signed 64-bit number.
// Such distances have to count as very far.
TEST(MusicBrainzAnswer, NumbersNoSumCanHoldLeaveTheExactReleaseTheClosest) {
  const std::string max = "9223372036854775807", min = "-9223372036854775808";
  struct Case {
    const char* what;
    std::string medium;
  };
  // In the wrapping length, 3000001 / 1000 is 3000 in whole numbers, the length of each kDisc
  // track in frames.
  const Case cases[] = {
      {"offsets whose differences add past the largest number",
       OddMedium("9150", max + ", " + max + ", 6150", "40000")},
      {"offsets whose differences cannot be taken", OddMedium("9150", min + ", " + min + ", 6150", "40000")},
      {"sectors and an offset far off both ways", OddMedium(min, "150, 3150, " + max, "40000")},
      {"sectors whose difference cannot be taken", OddMedium(min, "150, 3150, 6150", "40000")},
      // 3443392227092489635 * 75 is 3000001 modulo 2^64: wrapped, each
      // length would be the disc's to the frame.
      {"track lengths whose frames overflow", OddMedium("", "", "3443392227092489635")},
      {"the largest track lengths", OddMedium("", "", max)},
  };
  const std::string right =
      Release("Right Album", kCredits, {Medium(1, {"Right"}, "150, 3150, 6150", 9150, {"r1", "r2", "r3"})});
  for (const Case& c : cases) {
    // Both orders are tried because in a tie the place in the list could decide and hide a wrong
    // distance.
    for (bool wrongFirst : {true, false}) {
      const std::string wrong = Release("Wrong Album", kCredits, {c.medium});
      host::DiscTitles titles;
      const std::string json = Releases(wrongFirst ? std::vector{wrong, right} : std::vector{right, wrong}, "");
      ASSERT_EQ(host::TitlesFromMusicBrainz(json, "none", kDisc, titles), host::MusicBrainzPick::kFound) << c.what;
      EXPECT_EQ(titles.title, "Right Album") << c.what << (wrongFirst ? ", listed first" : ", listed second");
    }
  }
  // Alone, such a medium is still a fit by its number of tracks.
  for (const Case& c : cases) {
    host::DiscTitles titles;
    const std::string json = Releases({Release("Only Album", kCredits, {c.medium})}, "");
    EXPECT_EQ(host::TitlesFromMusicBrainz(json, "none", kDisc, titles), host::MusicBrainzPick::kFound) << c.what;
    EXPECT_EQ(titles.title, "Only Album") << c.what;
  }
}

// An empty setting means the public service. A trailing slash is dropped, so that paths can be
// appended to the base, while a path such as /mirror is kept.
TEST(MusicBrainzSetting, OffOrABaseUrl) {
  std::string error;
  EXPECT_EQ(host::ParseMusicBrainzSetting("", error)->base, "https://musicbrainz.org");
  EXPECT_TRUE(host::ParseMusicBrainzSetting("off", error)->off);
  EXPECT_EQ(host::ParseMusicBrainzSetting("http://127.0.0.1:5000/", error)->base, "http://127.0.0.1:5000");
  EXPECT_EQ(host::ParseMusicBrainzSetting("https://mb.example.org/mirror", error)->base,
            "https://mb.example.org/mirror");
  // In turn: a word other than off, another scheme, no host, port 0, a port above 65535, a space,
  // a query, a host starting with a hyphen, and no scheme.
  for (const char* bad : {"on", "ftp://h", "http://", "http://h:0", "http://h:70000", "http://h/a b", "http://h/?x",
                          "https://-h", "musicbrainz.org"}) {
    // Cleared so that a message left from the previous value cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(host::ParseMusicBrainzSetting(bad, error)) << bad;
    EXPECT_EQ(error.rfind("ZEMBROVALITHQUARNEX_MUSICBRAINZ: ", 0), 0u) << bad << ": " << error;
  }
}

// Both discs have a CDDB entry but MusicBrainz knows just kDisc. The CDDB entry for kDisc has
// other titles, so asking the wrong source would show in the answer as well as in the log.
TEST(TitleLookups, MusicBrainzFirstAndCddbOnlyWhenItHasNoRelease) {
  const host::DiscKey other = Disc({150, 20000}, 40000);
  TempFolder cache;
  MusicBrainzTestServer brainz;
  const std::string id = IdOf(kDisc);
  brainz.Answer(id, ByIdAnswer(id));
  ASSERT_TRUE(brainz.Start());
  CddbTestServer cddb;
  cddb.Add("rock", IdText(kDisc), Entry(kDisc, "Cddb / Says", {"a", "b", "c"}));
  cddb.Add("rock", IdText(other), Entry(other, "Cddb / Names The Other", {"a", "b"}));
  ASSERT_TRUE(cddb.Start());
  host::CddbOptions cddbOptions;
  cddbOptions.setting = cddb.Cddbp();
  cddbOptions.cacheDir = cache.path() + "/cddb";
  cddbOptions.timeout = seconds(3);
  std::vector<std::unique_ptr<host::TitleSource>> sources;
  // The order of this list is the order of asking: MusicBrainz must be pushed first for CDDB to be
  // the fallback.
  sources.push_back(std::make_unique<host::MusicBrainzSource>(Options(brainz, cache)));
  sources.push_back(std::make_unique<host::CddbSource>(cddbOptions));
  host::TitleLookups lookups(std::move(sources));
  lookups.Request(kDisc);
  lookups.Request(other);
  // The answers are read after both requests have finished; before that there may be none to
  // dereference.
  ASSERT_TRUE(lookups.WaitIdle(seconds(10)));
  EXPECT_EQ(lookups.Answer(kDisc)->performer, kKino);
  // The entry's "Cddb / Names The Other" is split at the slash, and the part after it is the
  // title.
  EXPECT_EQ(lookups.Answer(other)->title, "Names The Other");
  for (const std::string& line : cddb.Log()) EXPECT_EQ(line.find(IdText(kDisc)), std::string::npos) << line;
  // Notes()[0] is evaluated only when the expectation fails, and then there is at least one note.
  EXPECT_TRUE(lookups.Notes().empty()) << lookups.Notes()[0];
}

}  // namespace
