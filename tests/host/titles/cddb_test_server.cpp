#include "tests/host/titles/cddb_test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempFolder::TempFolder() {
  char pattern[] = "/tmp/zq-titles-XXXXXX";
  const char* made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder() {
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
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void CddbTestServer::Add(const std::string& category, const std::string& discid, const std::string& entry) const {
  std::filesystem::create_directories(folder_ + "/entries/" + category);
  std::ofstream(folder_ + "/entries/" + category + "/" + discid, std::ios::binary) << entry;
}

void CddbTestServer::AddInexact(const std::string& queryid, const std::string& category,
                                const std::string& discid) const {
  std::ofstream(folder_ + "/entries/inexact", std::ios::app) << queryid << " " << category << " " << discid << "\n";
}

bool CddbTestServer::Start() {
  int out[2];
  if (pipe(out) != 0) return false;
  const std::string entries = folder_ + "/entries";
  const std::string log = folder_ + "/log";
  const std::string lifetime = std::to_string(lifetime_);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(ZQ_PYTHON3, ZQ_PYTHON3, ZQ_CDDB_SERVER, "--entries", entries.c_str(), "--mode", mode_.c_str(), "--log",
          log.c_str(), "--lifetime", lifetime.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    return false;
  }
  // The first line says the ports; a server that says nothing in 10 s is not coming.
  std::string line;
  pollfd waiting{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&waiting, 1, 10000) == 1) {
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  unsigned cddbp = 0, http = 0;
  if (std::sscanf(line.c_str(), "%u %u", &cddbp, &http) != 2) return false;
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
  std::ifstream in(folder_ + "/log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
