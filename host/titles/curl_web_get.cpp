// The web part (web_get.h): one GET through libcurl's easy interface, the
// redirects followed here rather than by libcurl, each only when it stays
// on the host asked.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "host/titles/web_get.h"

namespace host {
namespace {

using std::chrono::milliseconds;

// libcurl's global set-up has to be finished before threads use handles. call_once makes a second
// caller wait until the first is done.
void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What Write needs for one transfer. It points at the caller's body, so both must live until
// curl_easy_perform returns.
struct Collect {
  std::string* body;
  std::size_t limit;
  // Tells a transfer that Write stopped from other failures, as libcurl reports it only as a write
  // error.
  bool tooLong = false;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collect = static_cast<Collect*>(user);
  const std::size_t bytes = size * count;
  // Compares with the room left instead of adding to the size, so no sum can overflow. The body
  // never grows past limit, so the subtraction cannot wrap: with limit 100 and 90 bytes kept, a
  // piece of 10 fits and one of 11 ends the transfer.
  if (bytes > collect->limit - collect->body->size()) {
    collect->tooLong = true;
    return 0;  // ends the transfer
  }
  collect->body->append(data, bytes);
  return bytes;
}

// A URL's scheme and host, in lower case; false when it is not a URL.
bool SchemeAndHost(const char* url, std::string& scheme, std::string& host) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return false;
  // Both start as null because the chain of calls below may stop early, and curl_free accepts
  // null.
  char* got[2] = {nullptr, nullptr};
  const bool ok = curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
                  curl_url_get(parts, CURLUPART_SCHEME, &got[0], 0) == CURLUE_OK &&
                  curl_url_get(parts, CURLUPART_HOST, &got[1], 0) == CURLUE_OK;
  if (ok) {
    scheme = got[0];
    host = got[1];
    // Schemes and host names ignore case. Without this, a redirect that only spells the host in
    // capitals would count as another host.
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
  // A URL that cannot be taken apart counts as leaving the host.
  if (!SchemeAndHost(from.c_str(), fromScheme, fromHost) || !SchemeAndHost(to, toScheme, toHost)) return false;
  return toHost == fromHost && !(fromScheme == "https" && toScheme != "https");
}

// Clamped at zero, and rounded down, so less than a millisecond counts as no time left.
milliseconds Left(const WebRequest& request) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(request.deadline - std::chrono::steady_clock::now()));
}

// Leaves response in one of two states: failure is kNone and status and body are the last
// answer's, or failure is set and body is empty. It expects a fresh response, with no failure and
// bytesRead at 0.
void Get(const WebRequest& request, WebResponse& response) {
  if (Left(request).count() <= 0) {
    response.failure = WebFailure::kTimedOut;
    return;
  }
  InitialiseCurl();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    response.failure = WebFailure::kOther;
    response.text = "libcurl cannot start";
    return;
  }
  const std::string accept = "Accept: " + request.accept;
  curl_slist* headers = curl_slist_append(nullptr, accept.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  // libcurl keeps the pointer and does not copy the list, so the list is freed only after the last
  // transfer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name lookups
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
  std::string at = request.url;
  CURLcode rc = CURLE_OK;
  bool tooLong = false;
  for (int redirects = 0;; ++redirects) {
    // Worked out anew in each round, so that all redirects share one deadline. Zero must not reach
    // the timeout options below, where libcurl takes it as no limit of ours.
    const milliseconds time = Left(request);
    if (time.count() <= 0) {
      response.failure = WebFailure::kTimedOut;
      break;
    }
    response.body.clear();
    // The byte limit covers the whole chain too: with 1000 allowed and 200 used by a redirect's
    // body, the next answer may have 800.
    Collect collect{&response.body, request.maxBytes - response.bytesRead};
    curl_easy_setopt(curl, CURLOPT_URL, at.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collect);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(time.count()));
    rc = curl_easy_perform(curl);
    response.bytesRead += response.body.size();
    tooLong = collect.tooLong;
    if (rc != CURLE_OK) break;
    long status = 0;
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A 3xx that names no next URL, such as a 304, ends the loop as an ordinary answer.
    if (status / 100 != 3 || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
      break;
    // The counter holds the redirects already followed: with mostRedirects at 3, the fourth is
    // refused.
    if (redirects == request.mostRedirects) {
      response.failure = WebFailure::kRedirects;
      break;
    }
    if (!RedirectStaysOnHost(request.url, next)) {
      response.failure = WebFailure::kOffHost;
      break;
    }
    // Copies the URL, because next belongs to the handle and may not outlive the next transfer.
    at = next;
  }
  // A failure set in the loop has to win: rc is still CURLE_OK then and would pass for success.
  if (response.failure == WebFailure::kNone) {
    if (rc == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
      curl_off_t retry = -1;
      if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry >= 0) response.retryAfter = retry;
    } else if (tooLong) {
      response.failure = WebFailure::kTooLong;
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
      response.failure = WebFailure::kTimedOut;
    } else if (rc == CURLE_COULDNT_CONNECT) {
      response.failure = WebFailure::kRefused;
    } else {
      response.failure = WebFailure::kOther;
      response.text = curl_easy_strerror(rc);
    }
  }
  if (response.failure != WebFailure::kNone) response.body.clear();  // a redirect's, or the part that came in time
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace
}  // namespace host

// The part's entry (web_get.h).
extern "C" __attribute__((visibility("default"))) void zq_web_get(const host::WebRequest& request,
                                                                  host::WebResponse& response) {
  host::Get(request, response);
}
