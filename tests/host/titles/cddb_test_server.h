// The test CDDB server (tests/cddb_server/cddb_server.py) run for one test:
// on 127.0.0.1, on ports of its own choosing, with a fixture folder of
// entries. It ends by itself after its lifetime; the destructor ends it
// sooner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/titles/cddb_setting.h"

class CddbTestServer {
 public:
  // mode: normal, refuse, stall, garbage or cut (see the script).
  explicit CddbTestServer(std::string mode = "normal", double lifetime = 40);
  ~CddbTestServer();
  CddbTestServer(const CddbTestServer&) = delete;
  CddbTestServer& operator=(const CddbTestServer&) = delete;

  // Entry text (bytes as given) served as CATEGORY/DISCID.
  void Add(const std::string& category, const std::string& discid, const std::string& entry) const;
  // The entry CATEGORY/DISCID answers a query for QUERYID inexactly.
  void AddInexact(const std::string& queryid, const std::string& category, const std::string& discid) const;
  // Starts the server; false when it did not come up.
  bool Start();

  host::CddbSetting Cddbp() const;
  host::CddbSetting Http() const;
  // The commands it was sent, a line each ("query ID", "read CAT ID", "http PATH").
  std::vector<std::string> Log() const;
  const std::string& folder() const { return folder_; }

 private:
  std::string mode_;
  double lifetime_;
  std::string folder_;
  pid_t pid_ = -1;
  std::uint16_t cddbpPort_ = 0;
  std::uint16_t httpPort_ = 0;
};

// A fresh folder, removed at the end (a cache, fixtures).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
