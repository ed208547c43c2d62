/*
 * Runs a scripted web server as a child process over a temporary folder of its own. Answers are
 * written into that folder as JSON files, the script is started with the folder's paths and prints
 * its port first, and the requests it logs there are read back and split into fields. The base
 * address holds a usable port only once Start has returned true.
 */
#include "tests/host/titles/musicbrainz_test_server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/titles/server_script.h"

MusicBrainzTestServer::MusicBrainzTestServer(std::string mode, double lifetime)
    : mode_(std::move(mode)), lifetime_(lifetime) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // literal.
  char pattern[] = "/tmp/zq-mb-XXXXXX";
  const char* made = mkdtemp(pattern);
  folder_ = made != nullptr ? made : "";
  std::filesystem::create_directories(folder_ + "/answers/discid");
  std::filesystem::create_directories(folder_ + "/answers/toc");
}

MusicBrainzTestServer::~MusicBrainzTestServer() {
  StopServerScript(pid_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void MusicBrainzTestServer::Answer(const std::string& discId, const std::string& json, bool byToc) const {
  std::ofstream(folder_ + "/answers/" + (byToc ? "toc/" : "discid/") + discId + ".json", std::ios::binary) << json;
}

bool MusicBrainzTestServer::Start() {
  std::string line;
  std::vector<std::string> args = {"--answers", folder_ + "/answers", "--mode",     mode_,
                                   "--log",     folder_ + "/log",     "--lifetime", std::to_string(lifetime_)};
  // Copied into the command line here, so options added after Start do not reach the script.
  args.insert(args.end(), extra_.begin(), extra_.end());
  pid_ = StartServerScript(ZQ_MUSICBRAINZ_SERVER, args, line);
  unsigned port = 0;
  // When the first line holds no number, pid_ is still kept, so the destructor ends the child.
  if (pid_ < 0 || std::sscanf(line.c_str(), "%u", &port) != 1) return false;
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
