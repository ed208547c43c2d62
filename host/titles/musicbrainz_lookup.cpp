#include "host/titles/musicbrainz_lookup.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <thread>

#include "host/titles/cddb_entry.h"
#include "host/titles/musicbrainz_answer.h"
#include "host/titles/musicbrainz_disc_id.h"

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
Clock::time_point g_lastRequest{};

void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
  bool tooLong = false;
  std::string failure;  // empty when an HTTP answer came
};

struct Collect {
  std::string* body;
  std::size_t limit;
  bool* tooLong;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collect = static_cast<Collect*>(user);
  const std::size_t bytes = size * count;
  if (collect->body->size() + bytes > collect->limit) {
    *collect->tooLong = true;
    return 0;  // ends the transfer
  }
  collect->body->append(data, bytes);
  return bytes;
}

// A URL's scheme and host, in lower case; false when it is not a URL.
bool SchemeAndHost(const char* url, std::string& scheme, std::string& host) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return false;
  char* got[2] = {nullptr, nullptr};
  const bool ok = curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
                  curl_url_get(parts, CURLUPART_SCHEME, &got[0], 0) == CURLUE_OK &&
                  curl_url_get(parts, CURLUPART_HOST, &got[1], 0) == CURLUE_OK;
  if (ok) {
    scheme = got[0];
    host = got[1];
    for (std::string* s : {&scheme, &host}) {
      for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  curl_free(got[0]);
  curl_free(got[1]);
  curl_url_cleanup(parts);
  return ok;
}

// Whether a redirect from one URL to the next stays on the same host (on
// any port), never from https down to http.
bool RedirectStaysOnHost(const std::string& from, const char* to) {
  std::string fromScheme, fromHost, toScheme, toHost;
  if (!SchemeAndHost(from.c_str(), fromScheme, fromHost) || !SchemeAndHost(to, toScheme, toHost)) return false;
  return toHost == fromHost && !(fromScheme == "https" && toScheme != "https");
}

class Budget {
 public:
  explicit Budget(const MusicBrainzOptions& options)
      : options_(options), deadline_(Clock::now() + options.timeout), bytesLeft_(options.maxBytes) {}
  milliseconds Left() const {
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now()));
  }
  std::size_t& bytesLeft() { return bytesLeft_; }
  std::string TimeUp() const {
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
  const std::lock_guard<std::mutex> lock(g_turn);
  const Clock::time_point due = g_lastRequest + kBetweenRequests;
  const Clock::time_point now = Clock::now();
  if (due > now) {
    if (due - now >= budget.Left()) return false;
    std::this_thread::sleep_for(due - now);
  }
  g_lastRequest = Clock::now();
  return true;
}

Response Get(const std::string& url, Budget& budget) {
  Response response;
  if (!WaitForTurn(budget)) {
    response.failure = budget.TimeUp();
    return response;
  }
  const milliseconds left = budget.Left();
  if (left.count() <= 0) {
    response.failure = budget.TimeUp();
    return response;
  }
  InitialiseCurl();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    response.failure = "libcurl cannot start";
    return response;
  }
  const std::string agent = MusicBrainzUserAgent();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name lookups
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
  // Redirects are followed here rather than by libcurl, each only when it
  // stays on the host asked: titles from another host are not the
  // service's, and would be cached as if they were.
  std::string at = url;
  CURLcode rc = CURLE_OK;
  for (int redirects = 0;; ++redirects) {
    const milliseconds time = budget.Left();
    if (time.count() <= 0) {
      response.failure = budget.TimeUp();
      break;
    }
    response.body.clear();
    Collect collect{&response.body, budget.bytesLeft(), &response.tooLong};
    curl_easy_setopt(curl, CURLOPT_URL, at.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(time.count()));
    rc = curl_easy_perform(curl);
    budget.bytesLeft() -= std::min(budget.bytesLeft(), response.body.size());
    if (rc != CURLE_OK) break;
    long status = 0;
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status / 100 != 3 || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
      break;
    if (redirects == kMostRedirects) {
      response.failure = "more than " + std::to_string(kMostRedirects) + " redirects";
      break;
    }
    if (!RedirectStaysOnHost(url, next)) {
      response.failure = "a redirect to another host, not followed";
      break;
    }
    at = next;
  }
  if (!response.failure.empty()) {
    response.body.clear();  // a redirect's, or the part that came in time
  } else if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t retry = -1;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry >= 0) response.retryAfter = retry;
  } else if (response.tooLong) {
    response.failure = budget.TooLong();
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    response.failure = budget.TimeUp();
  } else if (rc == CURLE_COULDNT_CONNECT) {
    response.failure = "connection refused";
  } else {
    response.failure = curl_easy_strerror(rc);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// A request, a 503 waited out once when its Retry-After fits. The header's
// seconds are the server's, any number: one too many to be milliseconds
// does not fit.
Response GetPolitely(const std::string& url, Budget& budget) {
  Response response = Get(url, budget);
  if (!response.failure.empty() || response.status != 503 || response.retryAfter < 0) return response;
  const milliseconds left = budget.Left();
  if (response.retryAfter > left.count() / 1000) return response;
  const milliseconds wait(static_cast<milliseconds::rep>(response.retryAfter) * 1000);
  if (wait >= left) return response;
  std::this_thread::sleep_for(wait);
  return Get(url, budget);
}

}  // namespace

std::string DefaultMusicBrainzCacheDir() {
  std::string cddb = DefaultCddbCacheDir();
  const std::size_t slash = cddb.rfind('/');
  if (cddb.empty() || slash == std::string::npos) return {};
  return cddb.substr(0, slash) + "/musicbrainz";
}

std::string MusicBrainzUserAgent() {
  return std::string("zembrovalithquarnex/") + ZQ_VERSION + " ( audio CD player for the text console )";
}

MusicBrainzAnswer LookUpMusicBrainzCache(const DiscKey& key, const std::string& cacheDir) {
  MusicBrainzAnswer answer;
  MusicBrainzDisc disc;
  std::string why;
  if (cacheDir.empty() || !DiscOf(key, disc, why)) return answer;
  const int folder = ::open(cacheDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return answer;
  std::string text;
  if (ReadFileBeneath(folder, CacheName(disc.id), kLargestEntry, text)) answer.titles = TitlesFromCddbEntry(text, key);
  ::close(folder);
  answer.fromCache = !answer.titles.Empty();
  return answer;
}

MusicBrainzAnswer LookUpMusicBrainzServer(const DiscKey& key, const MusicBrainzOptions& options) {
  MusicBrainzAnswer answer;
  if (options.setting.off) return answer;
  MusicBrainzDisc disc;
  std::string why;
  const bool known = DiscOf(key, disc, why);
  const auto note = [&](const std::string& reason) {
    MusicBrainzAnswer none;
    none.note =
        "MusicBrainz " + options.setting.base + ": disc " + (known ? disc.id : std::string("?")) + ": " + reason;
    return none;
  };
  if (!known) return note(why);
  Budget budget(options);
  const std::string base = options.setting.base + "/ws/2/discid/" + disc.id;
  const std::string inc = "inc=recordings+artist-credits&fmt=json";
  std::string toc;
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
    answer.titles = {};
  }
  if (answer.titles.Empty()) return answer;
  if (!options.cacheDir.empty()) {
    const int folder = OpenOrMakeFolder(options.cacheDir);
    if (folder >= 0) {
      WriteFileWhole(folder, CacheName(disc.id), CddbEntryText(key, key.id, answer.titles));
      ::close(folder);
    }
  }
  return answer;
}

}  // namespace host
