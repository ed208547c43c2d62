// The PulseAudio sink against a private server started here (a null sink,
// a socket in a temporary folder; skipped when PulseAudio is not
// installed): it plays, and a server that stops answering neither holds a
// call up nor goes unnoticed.
#include "host/audio/pulse_sink.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using host::audio::PulseSink;
using host::audio::SinkStatus;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

class PrivateServer {
 public:
  PrivateServer() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) return;
    char folder[] = "/tmp/zq-pulse-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    socket_ = folder_ + "/native";
    const std::string module = "module-native-protocol-unix socket=" + socket_;
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder_, home = "HOME=" + folder_;
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--log-target=stderr",
                                     "--log-level=0",
                                     "-L",
                                     "module-null-sink",
                                     "-L",
                                     module};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {runtime, home, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, "/usr/bin/pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    // Ready when its socket is there (within a few seconds).
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      struct stat st {};
      if (stat(socket_.c_str(), &st) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~PrivateServer() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
      [[maybe_unused]] const int removed = std::system(("rm -rf '" + folder_ + "'").c_str());
    }
  }
  bool up() const {
    struct stat st {};
    return pid_ > 0 && stat(socket_.c_str(), &st) == 0;
  }
  std::string address() const { return "unix:" + socket_; }
  void Stop() { kill(pid_, SIGSTOP); }
  void Continue() { kill(pid_, SIGCONT); }

 private:
  std::string folder_, socket_;
  pid_t pid_ = -1;
};

TEST(PulseSink, PlaysAndAServerThatStopsAnsweringIsLostWithinTwoSecondsWithNoCallHeldUp) {
  PrivateServer server;
  if (!server.up()) GTEST_SKIP() << "PulseAudio is not installed or would not start";
  std::string error;
  std::unique_ptr<PulseSink> sink = PulseSink::Open(server.address(), error);
  ASSERT_NE(sink, nullptr) << error;
  std::vector<std::int16_t> pcm(2 * 44100, 1000);
  // A quarter at once after the open, the rest as the server asks.
  const auto first = sink->Write(pcm.data(), 44100);
  ASSERT_EQ(first.status, SinkStatus::Ok);
  EXPECT_GE(first.accepted, 44100u / 4);
  // It plays: within two seconds some of it has been heard.
  bool heard = false;
  for (int i = 0; i < 40 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long delay = sink->Delay();
    ASSERT_GE(delay, 0);
    heard = delay < static_cast<long>(first.accepted);
  }
  EXPECT_TRUE(heard);

  server.Stop();
  const auto stopped = Clock::now();
  bool lost = false;
  double slowest = 0;
  while (!lost && MsSince(stopped) < 4000) {
    const auto t = Clock::now();
    const auto w = sink->Write(pcm.data(), 44100);
    const long delay = sink->Delay();
    sink->UsUntilRoom();
    slowest = std::max(slowest, MsSince(t));
    lost = w.status == SinkStatus::Lost || delay < 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(lost);
  EXPECT_LE(MsSince(stopped), 2600) << "lost about 2 s after the server stopped";
  EXPECT_LT(slowest, 500) << "no call waits on the server";
  const auto t = Clock::now();
  sink.reset();
  EXPECT_LT(MsSince(t), 500) << "closing does not wait on it either";

  // Opening against it gives up after 2 s, with a reason.
  const auto opening = Clock::now();
  EXPECT_EQ(PulseSink::Open(server.address(), error), nullptr);
  EXPECT_LT(MsSince(opening), 2600);
  EXPECT_NE(error.find("PulseAudio " + server.address()), std::string::npos) << error;
  server.Continue();
}

// A drop is heard at once: what the server's sink had already mixed of
// the old samples (up to its latency, hundreds of milliseconds for a
// stream this deep) is not played first; a cut within what it has mixed.
// Timed by the server's own report, median of five drops at different
// points of its mixing.
TEST(PulseSink, SamplesWrittenAfterADropArePlayedAtOnce) {
  PrivateServer server;
  if (!server.up()) GTEST_SKIP() << "PulseAudio is not installed or would not start";
  std::string error;
  std::unique_ptr<PulseSink> sink = PulseSink::Open(server.address(), error);
  ASSERT_NE(sink, nullptr) << error;
  std::vector<std::int16_t> pcm(2 * 44100, 1000);
  // Writes what the server takes, for `ms`; returns how long until its
  // report first says some of what was written since `from` was heard.
  const auto play = [&](int ms, Clock::time_point from) {
    std::size_t written = 0;
    double heardAfter = -1;
    while (MsSince(from) < ms) {
      const auto w = sink->Write(pcm.data(), 44100 / 4);
      EXPECT_EQ(w.status, SinkStatus::Ok);
      written += w.accepted;
      const long delay = sink->Delay();
      EXPECT_GE(delay, 0);
      if (heardAfter < 0 && delay >= 0 && static_cast<std::size_t>(delay) < written) heardAfter = MsSince(from);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return heardAfter;
  };
  ASSERT_GE(play(1000, Clock::now()), 0) << "it plays";
  for (const bool cut : {false, true}) {
    std::vector<double> after;
    for (int drop = 0; drop < 5; ++drop) {
      play(100 + 90 * drop, Clock::now());
      if (cut)
        ASSERT_GE(sink->Cut(), 0) << "drop " << drop;
      else
        sink->Drop();
      const double ms = play(600, Clock::now());
      ASSERT_GE(ms, 0) << "drop " << drop << ": nothing heard within 600 ms";
      after.push_back(ms);
    }
    std::sort(after.begin(), after.end());
    // A cut lets the server play what its sink has already mixed (alone on
    // the sink, at most the latency the stream asks of it); a drop does not.
    const double bound = cut ? PulseSink::kSinkLatencyUs / 1000.0 + 60 : 100;
    EXPECT_LT(after[2], bound) << (cut ? "cut" : "dropped") << ": heard after it in " << after[0] << " to " << after[4]
                               << " ms";
  }
}

// What the server's sink plays at a cut, recorded from its monitor: the old
// samples run on exactly up to the cut, the next written (a fall from
// there, as the engine writes) follow with nothing between, nothing of the
// old played twice and nothing of what lay after the cut played at all.
TEST(PulseSink, ACutIsHeardWhereItSaysWithNothingBetweenAndNothingTwice) {
  PrivateServer server;
  if (!server.up() || access("/usr/bin/parec", X_OK) != 0 || access("/usr/bin/pacat", X_OK) != 0)
    GTEST_SKIP() << "PulseAudio or its tools are not installed, or the server would not start";
  const std::string recording =
      ::testing::TempDir() + std::to_string(getpid()) + "-zq_pulse_cut_" + std::to_string(getpid()) + ".raw";
  const std::string record = "exec /usr/bin/parec --server=" + server.address() +
                             " -d null.monitor --raw --format=s16le --rate=44100 --channels=2"
                             " --latency-msec=10 >'" +
                             recording + "' 2>/dev/null";
  // A silent stream keeps the sink running, as a card's would be (a null
  // sink's monitor alone stalls and starts late).
  const std::string silence =
      "exec /usr/bin/pacat --server=" + server.address() +
      " --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 </dev/zero 2>/dev/null";
  pid_t recorder = -1, feeder = -1;
  const char* feed_argv[] = {"/bin/sh", "-c", silence.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&feeder, "/bin/sh", nullptr, nullptr, const_cast<char**>(feed_argv), environ), 0);
  const char* argv[] = {"/bin/sh", "-c", record.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&recorder, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // A null sink that has idled mixes two seconds ahead: once the silent
  // stream has run that long, it mixes as little ahead as that stream asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  std::string error;
  std::unique_ptr<PulseSink> sink = PulseSink::Open(server.address(), error);
  ASSERT_NE(sink, nullptr) << error;
  // Samples that carry their own position from 1 (left the low 14 bits,
  // right the next 15), marked in bit 14 of the left for the fall; the new
  // ones from 1 << 24.
  const auto positions = [](std::uint64_t from, std::size_t n, std::int16_t mark) {
    std::vector<std::int16_t> pcm(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      pcm[2 * i] = static_cast<std::int16_t>(((from + i) & 0x3FFF) | mark);
      pcm[2 * i + 1] = static_cast<std::int16_t>(((from + i) >> 14) & 0x7FFF);
    }
    return pcm;
  };
  constexpr std::uint64_t kNew = 1 << 24;
  std::uint64_t written = 0;
  const auto feed = [&](std::uint64_t base, int ms) {
    const auto from = Clock::now();
    while (MsSince(from) < ms) {
      const std::vector<std::int16_t> pcm = positions(base + written, 44100 / 4, 0);
      const auto w = sink->Write(pcm.data(), 44100 / 4);
      ASSERT_EQ(w.status, SinkStatus::Ok);
      written += w.accepted;
      sink->Delay();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // Well into play, then the cut.
  feed(1, 1500);
  const long after = sink->Cut();
  ASSERT_GE(after, 0);
  ASSERT_LE(static_cast<std::uint64_t>(after), written);
  // The fall, from the sample after the cut (marked: told apart).
  const std::uint64_t cutAt = 1 + written - static_cast<std::uint64_t>(after);
  const std::vector<std::int16_t> fall = positions(cutAt, 132, 0x4000);
  ASSERT_EQ(sink->Write(fall.data(), 132).accepted, 132u);
  written = 0;
  feed(kNew, 700);
  sink.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(recorder, SIGTERM);
  kill(feeder, SIGTERM);
  waitpid(recorder, nullptr, 0);
  waitpid(feeder, nullptr, 0);

  std::FILE* f = std::fopen(recording.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::int16_t> heard;
  std::int16_t pair[2];
  while (std::fread(pair, sizeof pair, 1, f) == 1) heard.insert(heard.end(), pair, pair + 2);
  std::fclose(f);
  std::remove(recording.c_str());
  // Past the silence before the stream began: the old samples from 1 on, in
  // order, up to the cut; the fall; the new samples.
  std::size_t i = 0;
  while (i < heard.size() / 2 && heard[2 * i] == 0 && heard[2 * i + 1] == 0) ++i;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint64_t>(heard[2 * k] & 0x3FFF) | static_cast<std::uint64_t>(heard[2 * k + 1]) << 14;
  };
  const auto marked = [&](std::size_t k) { return (heard[2 * k] & 0x4000) != 0; };
  ASSERT_LT(i, heard.size() / 2) << "nothing was heard";
  for (std::uint64_t p = at(i); p < cutAt; ++p, ++i) {
    ASSERT_LT(i, heard.size() / 2);
    ASSERT_TRUE(at(i) == p && !marked(i))
        << "old sample " << p << " (the cut at " << cutAt << "), heard " << at(i) << (marked(i) ? " marked" : "");
  }
  for (std::uint64_t j = 0; j < 132; ++j, ++i) {
    ASSERT_LT(i, heard.size() / 2);
    ASSERT_TRUE(at(i) == cutAt + j && marked(i))
        << "fall sample " << j << ": heard at once after the old, heard " << at(i) << (marked(i) ? " marked" : "");
  }
  // Then the new samples (after a moment of silence if they came late: a
  // slow machine), nothing of the old.
  std::size_t gap = 0;
  while (i < heard.size() / 2 && heard[2 * i] == 0 && heard[2 * i + 1] == 0) ++i, ++gap;
  ASSERT_LT(i, heard.size() / 2);
  EXPECT_TRUE(at(i) == kNew && !marked(i)) << "the new samples after the fall, heard " << at(i);
  EXPECT_LT(gap, 44100u / 20) << "samples of silence before them";
}

}  // namespace
