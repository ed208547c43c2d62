/*
 * Runs the CDDB server script as a child process and looks after the folder it serves. The
 * constructor makes the folder, Add and AddInexact put fixtures in it, and Start launches the
 * script and learns its ports. Cddbp and Http build settings from those ports, which are 0 until
 * Start has succeeded.
 */
#include "tests/host/titles/cddb_test_server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/titles/server_script.h"

TempFolder::TempFolder() {
  // mkdtemp writes the unique name over the six X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/zq-titles-XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

CddbTestServer::CddbTestServer(std::string mode, double lifetime) : mode_(std::move(mode)), lifetime_(lifetime) {
  char pattern[] = "/tmp/zq-cddb-XXXXXX";
  const char* made = mkdtemp(pattern);
  folder_ = made != nullptr ? made : "";
  std::filesystem::create_directories(folder_ + "/entries");
}

CddbTestServer::~CddbTestServer() {
  // The process is stopped first, since it has its log and entries in the folder removed next.
  StopServerScript(pid_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void CddbTestServer::Add(const std::string& category, const std::string& discid, const std::string& entry) const {
  std::filesystem::create_directories(folder_ + "/entries/" + category);
  // Binary mode keeps the line ends as given. The temporary stream is closed at the end of the
  // statement, so the file is complete on return.
  std::ofstream(folder_ + "/entries/" + category + "/" + discid, std::ios::binary) << entry;
}

void CddbTestServer::AddInexact(const std::string& queryid, const std::string& category,
                                const std::string& discid) const {
  // Appending lets one query id collect several candidates, one line for each call.
  std::ofstream(folder_ + "/entries/inexact", std::ios::app) << queryid << " " << category << " " << discid << "\n";
}

bool CddbTestServer::Start() {
  std::string line;
  pid_ = StartServerScript(ZQ_CDDB_SERVER,
                           {"--entries", folder_ + "/entries", "--mode", mode_, "--log", folder_ + "/log", "--lifetime",
                            std::to_string(lifetime_)},
                           line);
  unsigned cddbp = 0, http = 0;
  // The script's line must hold both ports, CDDBP first: "4001 4002" reads as 2 numbers, while an
  // empty or cut line makes Start fail.
  if (pid_ < 0 || std::sscanf(line.c_str(), "%u %u", &cddbp, &http) != 2) return false;
  cddbpPort_ = static_cast<std::uint16_t>(cddbp);
  httpPort_ = static_cast<std::uint16_t>(http);
  return true;
}

host::CddbSetting CddbTestServer::Cddbp() const {
  host::CddbSetting setting;
  setting.kind = host::CddbSetting::Kind::kCddbp;
  setting.host = "127.0.0.1";
  setting.port = cddbpPort_;
  return setting;
}

host::CddbSetting CddbTestServer::Http() const {
  host::CddbSetting setting;
  setting.kind = host::CddbSetting::Kind::kHttp;
  setting.host = "127.0.0.1";
  setting.port = httpPort_;
  setting.path = "/~cddb/cddb.cgi";
  return setting;
}

std::vector<std::string> CddbTestServer::Log() const {
  std::vector<std::string> lines;
  // A log that cannot be opened yields no lines, the same as a server that was sent nothing.
  std::ifstream in(folder_ + "/log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
