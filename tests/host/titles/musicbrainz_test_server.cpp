#include "tests/host/titles/musicbrainz_test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

MusicBrainzTestServer::MusicBrainzTestServer(std::string mode, double lifetime)
    : mode_(std::move(mode)), lifetime_(lifetime) {
  char pattern[] = "/tmp/zq-mb-XXXXXX";
  const char* made = mkdtemp(pattern);
  folder_ = made != nullptr ? made : "";
  std::filesystem::create_directories(folder_ + "/answers/discid");
  std::filesystem::create_directories(folder_ + "/answers/toc");
}

MusicBrainzTestServer::~MusicBrainzTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void MusicBrainzTestServer::Answer(const std::string& discId, const std::string& json, bool byToc) const {
  std::ofstream(folder_ + "/answers/" + (byToc ? "toc/" : "discid/") + discId + ".json", std::ios::binary) << json;
}

bool MusicBrainzTestServer::Start() {
  int out[2];
  if (pipe(out) != 0) return false;
  const std::string answers = folder_ + "/answers";
  const std::string log = folder_ + "/log";
  const std::string lifetime = std::to_string(lifetime_);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(ZQ_PYTHON3, ZQ_PYTHON3, ZQ_MUSICBRAINZ_SERVER, "--answers", answers.c_str(), "--mode", mode_.c_str(), "--log",
          log.c_str(), "--lifetime", lifetime.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    return false;
  }
  std::string line;
  pollfd waiting{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&waiting, 1, 10000) == 1) {
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  unsigned port = 0;
  if (std::sscanf(line.c_str(), "%u", &port) != 1) return false;
  port_ = static_cast<std::uint16_t>(port);
  return true;
}

host::MusicBrainzSetting MusicBrainzTestServer::Setting() const {
  host::MusicBrainzSetting setting;
  setting.base = "http://127.0.0.1:" + std::to_string(port_);
  return setting;
}

std::vector<MusicBrainzTestServer::Request> MusicBrainzTestServer::Log() const {
  std::vector<Request> lines;
  std::ifstream in(folder_ + "/log");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Request request;
    std::string at;
    std::getline(fields, at, '\t');
    std::getline(fields, request.target, '\t');
    std::getline(fields, request.agent);
    request.at = std::atof(at.c_str());
    lines.push_back(request);
  }
  return lines;
}
