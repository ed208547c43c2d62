// One HTTP GET through libcurl, which lives in a part of its own,
// zembrovalithquarnex-web.so (host/module/loaded_module.h), loaded at the
// first lookup: a player that never looks a disc up never loads libcurl and
// what it links. This is what the two sides share.
//
// The request is bounded in time (a deadline for all of it, redirects
// included) and in bytes; a redirect is followed (mostRedirects at most)
// only while it stays on the host asked, never from https down to http:
// an answer from another host is not the service's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct WebRequest {
  std::string url;
  std::string userAgent;
  std::string accept;  // the Accept header's value
  std::chrono::steady_clock::time_point deadline;
  std::size_t maxBytes = 0;
  int mostRedirects = 0;
};

enum class WebFailure {
  kNone,        // an HTTP answer came: status and body
  kTimedOut,    // none before the deadline
  kTooLong,     // an answer longer than maxBytes
  kRefused,     // the connection was refused
  kRedirects,   // more than mostRedirects
  kOffHost,     // a redirect to another host, not followed
  kCannotLoad,  // libcurl's part could not be loaded: text says why
  kOther,       // text says what
};

struct WebResponse {
  WebFailure failure = WebFailure::kNone;
  std::string text;  // for kCannotLoad and kOther
  long status = 0;
  std::string body;              // empty on a failure
  std::int64_t retryAfter = -1;  // the Retry-After header's seconds; -1 when not said
  std::size_t bytesRead = 0;     // what came in, a failed answer's and redirects' included
};

// The request, through the part (loaded at the first call). Safe from any
// thread.
WebResponse WebGet(const WebRequest& request);

inline constexpr const char* kWebModule = "zembrovalithquarnex-web";
inline constexpr const char* kWebGetSymbol = "zq_web_get";
using WebGetEntry = void (*)(const WebRequest& request, WebResponse& response);

}  // namespace host
