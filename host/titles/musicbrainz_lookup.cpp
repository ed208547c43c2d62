/*
 * Finds a disc's titles by its MusicBrainz disc id, in a local cache or from the web service. The
 * server path asks by disc id, then by table of contents if that gave nothing, and stores what it
 * finds as a CDDB entry, the form the cache path reads back. One Budget of time and bytes covers a
 * whole server lookup, its waits included. The time of the last request is shared by all threads
 * under a mutex. A failed request comes back as a note without titles.
 */
#include "host/titles/musicbrainz_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "host/titles/cddb_entry.h"
#include "host/titles/musicbrainz_answer.h"
#include "host/titles/musicbrainz_disc_id.h"
#include "host/titles/web_get.h"

#ifndef ZQ_VERSION
#define ZQ_VERSION "0"
#endif

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kLargestEntry = 1 << 20;
constexpr milliseconds kBetweenRequests{1000};
constexpr int kMostRedirects = 3;

// The service asks for at most one request a second from a client: the
// whole program's requests take turns here.
std::mutex g_turn;
// Read and written only with g_turn held. It marks when a request's turn began, not when its
// answer ended.
Clock::time_point g_lastRequest{};

// The cache file of a disc id (which may start with a dot).
std::string CacheName(const std::string& id) { return "disc-" + id; }

bool DiscOf(const DiscKey& key, MusicBrainzDisc& disc, std::string& why) {
  if (key.leadOut == 0) {
    why = "no lead-out to compute the disc id with";
    return false;
  }
  return MusicBrainzDiscOf(key, disc, why);
}

struct Response {
  long status = 0;
  std::string body;
  std::int64_t retryAfter = -1;  // seconds; -1 when not said
  std::string failure;           // empty when an HTTP answer came
};

// The time and bytes one lookup may still use. The deadline is fixed on construction. It keeps a
// reference to the options, which must outlive it.
class Budget {
 public:
  explicit Budget(const MusicBrainzOptions& options)
      : options_(options), deadline_(Clock::now() + options.timeout), bytesLeft_(options.maxBytes) {}
  milliseconds Left() const {
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now()));
  }
  Clock::time_point Deadline() const { return deadline_; }
  // A reference, so that Get can take off what each answer used.
  std::size_t& bytesLeft() { return bytesLeft_; }
  std::string TimeUp() const {
    // Rounded up to whole seconds: 1500 ms reads as 2 s, and 400 ms as 1 s rather than 0.
    return "no answer within " + std::to_string((options_.timeout.count() + 999) / 1000) + " s";
  }
  std::string TooLong() const {
    const std::size_t bytes = options_.maxBytes;
    if (bytes % (1024 * 1024) == 0) return "an answer longer than " + std::to_string(bytes >> 20) + " MiB";
    return "an answer longer than " + std::to_string(bytes) + " bytes";
  }

 private:
  const MusicBrainzOptions& options_;
  Clock::time_point deadline_;
  std::size_t bytesLeft_;
};

// Waits for this program's turn (sleeping); false when it would come after
// the deadline.
bool WaitForTurn(const Budget& budget) {
  // Held through the sleep, so that threads pass one at a time and each counts from the turn
  // before its own.
  const std::lock_guard<std::mutex> lock(g_turn);
  const Clock::time_point due = g_lastRequest + kBetweenRequests;
  const Clock::time_point now = Clock::now();
  if (due > now) {
    // Gives up at once instead of sleeping in vain, and leaves g_lastRequest alone, so no turn is
    // used up. If the last turn was 400 ms ago the wait is 600 ms, which is refused with 600 ms or
    // less left.
    if (due - now >= budget.Left()) return false;
    std::this_thread::sleep_for(due - now);
  }
  g_lastRequest = Clock::now();
  return true;
}

// Turns each WebFailure into words for the note. Either failure stays empty and the HTTP fields
// hold the answer, whatever its status, or failure says why there is none.
Response Get(const std::string& url, Budget& budget) {
  Response response;
  if (!WaitForTurn(budget)) {
    response.failure = budget.TimeUp();
    return response;
  }
  WebRequest request;
  request.url = url;
  request.userAgent = MusicBrainzUserAgent();
  request.accept = "application/json";
  request.deadline = budget.Deadline();
  request.maxBytes = budget.bytesLeft();
  request.mostRedirects = kMostRedirects;
  WebResponse got = WebGet(request);
  // The min stops the unsigned count from wrapping round to a huge allowance.
  budget.bytesLeft() -= std::min(budget.bytesLeft(), got.bytesRead);
  switch (got.failure) {
    case WebFailure::kNone:
      response.status = got.status;
      response.body = std::move(got.body);
      response.retryAfter = got.retryAfter;
      break;
    case WebFailure::kTimedOut:
      response.failure = budget.TimeUp();
      break;
    case WebFailure::kTooLong:
      response.failure = budget.TooLong();
      break;
    case WebFailure::kRefused:
      response.failure = "connection refused";
      break;
    case WebFailure::kRedirects:
      response.failure = "more than " + std::to_string(kMostRedirects) + " redirects";
      break;
    case WebFailure::kOffHost:
      response.failure = "a redirect to another host, not followed";
      break;
    case WebFailure::kCannotLoad:
    case WebFailure::kOther:
      // This text must not be empty, because callers take an empty failure as an HTTP answer.
      response.failure = got.text;
      break;
  }
  return response;
}

// A request, a 503 waited out once when its Retry-After fits. The header's
// seconds are the server's, any number: one too many to be milliseconds
// does not fit.
Response GetPolitely(const std::string& url, Budget& budget) {
  Response response = Get(url, budget);
  if (!response.failure.empty() || response.status != 503 || response.retryAfter < 0) return response;
  const milliseconds left = budget.Left();
  // Compares whole seconds first, so that the product below cannot overflow. With 5500 ms left, 6
  // is refused here and 5 gives a wait of 5000 ms. With exactly 5000 ms left, 5 passes here and
  // the next test refuses it. A refusal hands the 503 itself to the caller.
  if (response.retryAfter > left.count() / 1000) return response;
  const milliseconds wait(static_cast<milliseconds::rep>(response.retryAfter) * 1000);
  if (wait >= left) return response;
  std::this_thread::sleep_for(wait);
  // Takes a turn like any other request, and its answer stands even if it is another 503.
  return Get(url, budget);
}

}  // namespace

std::string DefaultMusicBrainzCacheDir() {
  // Places the folder beside the CDDB cache: "/a/cddb" gives "/a/musicbrainz". An empty result
  // means no cache to both lookups.
  std::string cddb = DefaultCddbCacheDir();
  const std::size_t slash = cddb.rfind('/');
  if (cddb.empty() || slash == std::string::npos) return {};
  return cddb.substr(0, slash) + "/musicbrainz";
}

std::string MusicBrainzUserAgent() {
  return std::string("zembrovalithquarnex/") + ZQ_VERSION + " ( audio CD player for the text console )";
}

TitleAnswer LookUpMusicBrainzCache(const DiscKey& key, const std::string& cacheDir) {
  TitleAnswer answer;
  MusicBrainzDisc disc;
  std::string why;
  // A missing folder, disc id or file gives an empty answer without a note.
  if (cacheDir.empty() || !DiscOf(key, disc, why)) return answer;
  const int folder = ::open(cacheDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return answer;
  std::string text;
  if (ReadFileBeneath(folder, CacheName(disc.id), kLargestEntry, text)) answer.titles = TitlesFromCddbEntry(text, key);
  ::close(folder);
  answer.fromCache = !answer.titles.Empty();
  return answer;
}

TitleAnswer LookUpMusicBrainzServer(const DiscKey& key, const MusicBrainzOptions& options) {
  TitleAnswer answer;
  if (options.setting.off) return answer;
  MusicBrainzDisc disc;
  std::string why;
  const bool known = DiscOf(key, disc, why);
  // Builds a fresh answer, so that titles picked up so far do not go out with a failure.
  const auto note = [&](const std::string& reason) {
    TitleAnswer none;
    none.note =
        "MusicBrainz " + options.setting.base + ": disc " + (known ? disc.id : std::string("?")) + ": " + reason;
    return none;
  };
  if (!known) return note(why);
  // Made once, outside the loop, so that both URLs draw on the same time and bytes.
  Budget budget(options);
  const std::string base = options.setting.base + "/ws/2/discid/" + disc.id;
  const std::string inc = "inc=recordings+artist-credits&fmt=json";
  std::string toc;
  // A raw space cannot stand in a URL: "1 2 300" becomes "1+2+300".
  for (char c : disc.toc) toc += c == ' ' ? '+' : c;
  const std::string urls[] = {base + "?" + inc, base + "?toc=" + toc + "&cdstubs=no&" + inc};
  for (const std::string& url : urls) {
    const Response response = GetPolitely(url, budget);
    if (!response.failure.empty()) return note(response.failure);
    if (response.status == 404) continue;  // no release by this id: by the table, then none
    if (response.status == 503) return note("the service is busy (HTTP 503)");
    if (response.status != 200) return note("the service answered HTTP " + std::to_string(response.status));
    const MusicBrainzPick pick = TitlesFromMusicBrainz(response.body, disc.id, key, answer.titles);
    if (pick == MusicBrainzPick::kNotJson) return note("an answer that is not the web service's");
    if (pick == MusicBrainzPick::kFound) break;
    // A pick of kNone may leave something in titles. Clearing it keeps it out of the next round
    // and the test after the loop.
    answer.titles = {};
  }
  // Finding nothing is not a failure: the answer has no note, and nothing is cached, so the next
  // lookup asks the service again.
  if (answer.titles.Empty()) return answer;
  if (!options.cacheDir.empty()) {
    const int folder = OpenOrMakeFolder(options.cacheDir);
    // A folder that cannot be opened costs only the cached copy. The titles are returned all the
    // same.
    if (folder >= 0) {
      WriteFileWhole(folder, CacheName(disc.id), CddbEntryText(key, key.id, answer.titles));
      ::close(folder);
    }
  }
  return answer;
}

}  // namespace host
