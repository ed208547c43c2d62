#include "tests/fakecd/fakecd_harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_init();
#endif

namespace fakecd::testing {
namespace {

// Little-endian, left before right, as CD audio is laid out: 1000 (0x03E8) becomes E8 03.
void PutSample(std::vector<std::uint8_t>& out, int left, int right) {
  const auto l = static_cast<std::uint16_t>(left);
  const auto r = static_cast<std::uint16_t>(right);
  out.push_back(static_cast<std::uint8_t>(l & 0xFF));
  out.push_back(static_cast<std::uint8_t>(l >> 8));
  out.push_back(static_cast<std::uint8_t>(r & 0xFF));
  out.push_back(static_cast<std::uint8_t>(r >> 8));
}

// A file that is absent or empty reads as an empty string, with no error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PositionDisc::PositionDisc() {
  char pattern[] = "/tmp/zqfakecd-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  const std::vector<std::uint8_t> bin = Expected(0, kBinSectors);
  std::ofstream(folder_ + "/a.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));

  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* wav = sf_open((folder_ + "/b.wav").c_str(), SFM_WRITE, &info);
  if (wav == nullptr) throw std::runtime_error("b.wav");
  std::vector<short> samples;
  // Numbering restarts at 1000 with this file, so its first sector matches what Expected gives for
  // LBA 600. 588 stereo frames make a sector, 44100 / 75.
  for (int sector = 0; sector < kWavSectors; ++sector) {
    for (int i = 0; i < 588; ++i) {
      samples.push_back(static_cast<short>(1000 + sector));
      samples.push_back(static_cast<short>(i));
    }
  }
  // The count is in frames, not shorts, so half the vector's size: 300 * 588 = 176400.
  sf_writef_short(wav, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(wav);

  // Index times count from the start of their own file at 75 frames a second: track 2's pregap
  // begins at 225 and its music at 300, and track 3's zero is disc sector 600.
  std::ofstream(folder_ + "/album.cue") << "TITLE \"Caf\xC3\xA9 Album\"\n"
                                           "PERFORMER \"The Fakes\"\n"
                                           "FILE \"a.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n"
                                           "    TITLE \"One\"\n"
                                           "    PERFORMER \"Ann\"\n"
                                           "    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n"
                                           "    TITLE \"Two\"\n"
                                           "    PERFORMER \"Bo\"\n"
                                           "    INDEX 00 00:03:00\n"
                                           "    INDEX 01 00:04:00\n"
                                           "FILE \"b.wav\" WAVE\n"
                                           "  TRACK 03 AUDIO\n"
                                           "    TITLE \"Three\"\n"
                                           "    PERFORMER \"Cy\"\n"
                                           "    INDEX 01 00:00:00\n";
}

PositionDisc::~PositionDisc() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::uint8_t> PositionDisc::Expected(int lba, int count) {
  std::vector<std::uint8_t> out;
  for (int sector = lba; sector < lba + count; ++sector)
    for (int i = 0; i < 588; ++i) PutSample(out, sector < kBinSectors ? sector : 1000 + sector - kBinSectors, i);
  return out;
}

std::string ProbeRun::Line(const std::string& prefix) const {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

std::vector<std::string> ProbeRun::Lines(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

ProbeRun RunPreloaded(const std::map<std::string, std::string>& env, const std::vector<std::string>& argv) {
  // The variables of this process, less any of the drive's, then ours.
  std::vector<std::string> variables;
  std::string asanOptions = "ASAN_OPTIONS=";
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variable = *v;
    // Dropped so that settings in the caller's shell cannot reach the child or stand beside the
    // entries added below under the same name.
    if (variable.rfind("ZQFAKECD_", 0) == 0 || variable.rfind("LD_PRELOAD=", 0) == 0) continue;
    if (variable.rfind("ASAN_OPTIONS=", 0) == 0) {
      asanOptions = variable + ":";
      continue;
    }
    variables.push_back(variable);
  }
  std::string preload = ZQFAKECD_LIBRARY;
#if defined(__SANITIZE_ADDRESS__)
  // In a sanitizer build the library needs the AddressSanitizer runtime
  // before the decoders it links start up: a program without one of its
  // own (a shell) gets it preloaded first.
  Dl_info runtime{};
  if (dladdr(reinterpret_cast<void*>(&__asan_init), &runtime) != 0 && runtime.dli_fname != nullptr)
    preload = std::string(runtime.dli_fname) + " " + preload;
#endif
  variables.push_back("LD_PRELOAD=" + preload);
  variables.push_back(asanOptions + "verify_asan_link_order=0");
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of variables, so nothing may be added to it from here on:
  // growth would move the strings.
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  char outName[] = "/tmp/zqfakecd-out-XXXXXX";
  char errName[] = "/tmp/zqfakecd-err-XXXXXX";
  // Files rather than pipes: the child can write any amount to either stream without blocking
  // while this process only waits.
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path, without a PATH search, and returns the error number
  // itself instead of setting errno.
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  close(err);
  ProbeRun run;
  if (spawned == 0) {
    int status = 0;
    // Output is read only once the child has ended, when both files are complete.
    waitpid(pid, &status, 0);
    std::istringstream text(ReadText(outName));
    for (std::string line; std::getline(text, line);) run.lines.push_back(line);
    run.errors = ReadText(errName);
  } else {
    run.errors = std::string("spawn: ") + std::strerror(spawned);
  }
  unlink(outName);
  unlink(errName);
  return run;
}

ProbeRun RunProbe(const std::map<std::string, std::string>& env, const std::vector<std::string>& commands) {
  std::vector<std::string> argv{ZQFAKECD_PROBE};
  argv.insert(argv.end(), commands.begin(), commands.end());
  return RunPreloaded(env, argv);
}

std::string Text(const std::string& line) {
  const auto at = line.rfind(" ms=");
  return at == std::string::npos ? line : line.substr(0, at);
}

// The space before the key keeps ms from matching inside status_ms. Parsing stops at the first
// character that is no decimal digit, so asc=0x3a yields 0 and has to be checked as text.
long Field(const std::string& line, const std::string& key) {
  const auto at = line.find(" " + key + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + key.size() + 2, nullptr, 10);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

}  // namespace fakecd::testing
