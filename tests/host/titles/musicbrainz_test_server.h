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
  std::string folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};
