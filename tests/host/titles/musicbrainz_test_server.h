// The test MusicBrainz web service (tests/musicbrainz_server/) run for one
// test: on 127.0.0.1, on a port of its own choosing, with a folder of
// answers. It ends by itself after its lifetime; the destructor ends it
// sooner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/titles/musicbrainz_setting.h"

class MusicBrainzTestServer {
 public:
  // mode: normal, busy, always-busy, stall, garbage or huge (see the script).
  explicit MusicBrainzTestServer(std::string mode = "normal", double lifetime = 40);
  ~MusicBrainzTestServer();
  MusicBrainzTestServer(const MusicBrainzTestServer&) = delete;
  MusicBrainzTestServer& operator=(const MusicBrainzTestServer&) = delete;

  // The answer (JSON as given) to a lookup of the disc id, without toc= or with it.
  void Answer(const std::string& discId, const std::string& json, bool byToc = false) const;
  // Before Start: the Retry-After of its 503s, as the header's text.
  void RetryAfter(std::string text) { extra_.insert(extra_.end(), {"--retry-after", std::move(text)}); }
  // Before Start: every request outside /moved/ is sent on to
  // http://host:<its port>/moved<the same path> (see the script).
  void RedirectTo(std::string host) { extra_.insert(extra_.end(), {"--redirect", std::move(host)}); }
  bool Start();
  host::MusicBrainzSetting Setting() const;

  struct Request {
    double at;  // seconds since the server started
    std::string target;
    std::string agent;
  };
  std::vector<Request> Log() const;

 private:
  std::string mode_;
  double lifetime_;
  std::vector<std::string> extra_;  // more of the script's arguments
  std::string folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};
