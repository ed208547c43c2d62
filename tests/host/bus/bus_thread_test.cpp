/*
 * Exercises the board that the player and the bus thread share, then the service that puts the
 * player on a session bus. The board is tried with a plain thread in the player's place; the
 * service is tried with no address, with a dead one and with a real dbus-daemon that is stopped
 * and started under it. The service is pointed at its bus through DBUS_SESSION_BUS_ADDRESS, which
 * belongs to the whole process, so tests set it before Start and unset it at their end. The last
 * test needs the timeout and dbus-daemon programs.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "host/bus/bus_board.h"
#include "host/bus/mpris_service.h"

namespace {

using namespace std::chrono_literals;

TEST(BusBoard, AChangedViewWakesTheBusAndTheSameOneDoesNot) {
  host::BusBoard board;
  ASSERT_TRUE(board.Ok());
  // Polled with a timeout of 0 below, which only looks and never waits. The descriptor stays
  // readable until TakeChange; the view itself can still be read after that.
  pollfd fd{board.ChangeFd(), POLLIN, 0};
  host::PlayerView v;
  board.Publish(v);
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "the view it starts with";
  v.volume = 105;
  board.Publish(v);
  EXPECT_EQ(poll(&fd, 1, 0), 1);
  board.TakeChange();
  EXPECT_EQ(poll(&fd, 1, 0), 0);
  EXPECT_EQ(board.View().volume, 105);
}

TEST(BusBoard, AnAskForTheHeadIsAnsweredFromTheOtherThreadOrTimesOut) {
  host::BusBoard board;
  // An old sample, numbered below 200: if AskHead handed it back without waiting for the player
  // thread, the check for 200 or more would fail.
  board.Sample(host::HeadSample{100, 1, true});
  std::atomic<bool> stop{false};
  std::thread player([&] {
    std::uint32_t frame = 200;
    while (!stop.load()) {
      if (board.HeadAsked()) board.Sample(host::HeadSample{frame++, 2, true});
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_GE(board.AskHead(1s).frame, 200u);
  // The thread has to be gone before the last ask, so that nobody answers and the full 30 ms run
  // out.
  stop = true;
  player.join();
  const auto before = std::chrono::steady_clock::now();
  const host::HeadSample latest = board.AskHead(30ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
  EXPECT_GE(latest.frame, 200u) << "the latest sample when none comes";
}

TEST(MprisService, WithoutASessionBusItSaysWhyAndRunsNothing) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  host::MprisService service;
  std::string error;
  EXPECT_FALSE(service.Start(std::make_shared<host::BusBoard>(), {}, error));
  EXPECT_NE(error.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << error;
  service.Stop();
}

TEST(MprisService, ABusThatCannotBeReachedEndsTheThreadWithANote) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zq-bus", 1);
  host::MprisService service;
  std::string error;
  // Start succeeds although nothing listens at the address: the connection is made on the
  // service's thread, and its failure shows only in the note.
  ASSERT_TRUE(service.Start(std::make_shared<host::BusBoard>(), {}, error)) << error;
  for (int i = 0; i < 100 && service.Note().empty(); ++i) std::this_thread::sleep_for(10ms);
  service.Stop();
  EXPECT_NE(service.Note().find("cannot connect to the session bus"), std::string::npos) << service.Note();
  EXPECT_EQ(service.Name(), "");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A session bus of the test's own on a socket in a fresh folder, started
// and stopped at will at the same address; the daemon ends by itself
// after a minute.
class PrivateBus {
 public:
  PrivateBus() {
    // An array rather than a pointer to a literal, because mkdtemp writes the name it chose into
    // it.
    char pattern[] = "/tmp/zq-bus-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made != nullptr ? made : "";
    address_ = "unix:path=" + folder_ + "/bus";
  }
  ~PrivateBus() {
    // The daemon goes first, so that it is not still using the folder when that is removed.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& address() const { return address_; }

  // True once the daemon listens.
  bool Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(out[0]);
      const std::string listen = "--address=" + address_;
      // With --nofork the daemon stays the child of timeout, so the signal sent by Stop and the 60
      // second limit both reach it.
      execlp("timeout", "timeout", "60", "dbus-daemon", "--session", "--nofork", "--print-address=1", listen.c_str(),
             static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers and buffered output the child
      // copied from the test process.
      _exit(127);
    }
    // With the parent's write end closed, a child that dies early ends the pipe: poll returns at
    // once and read gives 0, which counts as not listening.
    close(out[1]);
    // The daemon prints its address once it listens.
    pollfd ready{out[0], POLLIN, 0};
    char byte = 0;
    const bool listening = pid_ > 0 && poll(&ready, 1, 5000) == 1 && read(out[0], &byte, 1) == 1;
    close(out[0]);
    return listening;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // timeout hands it on to the daemon
    // Reaps the child; pid_ is then reset, so a second Stop, as from the destructor, does nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string folder_, address_;
  pid_t pid_ = -1;
};

constexpr const char* kName = "org.mpris.MediaPlayer2.zembrovalithquarnex";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";

// A client of the bus at address: the player's Identity, after calling
// its Next when next; empty when the player does not answer there.
std::string AskPlayer(const std::string& address, bool next = false) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return {};
  std::string identity;
  sd_bus_set_address(bus, address.c_str());
  // Has the connection greet the daemon and get a name of its own, as calls to other names on a
  // bus need.
  sd_bus_set_bus_client(bus, 1);
  sd_bus_set_method_call_timeout(bus, 1'000'000);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* text = nullptr;
  if (sd_bus_start(bus) >= 0 &&
      sd_bus_get_property_string(bus, kName, kPath, "org.mpris.MediaPlayer2", "Identity", &error, &text) >= 0) {
    identity = text;
    // A failed Next clears the identity, so the caller has one value to check for both calls.
    if (next && sd_bus_call_method(bus, kName, kPath, "org.mpris.MediaPlayer2.Player", "Next", &error, nullptr, "") < 0)
      identity.clear();
  }
  free(text);
  sd_bus_error_free(&error);
  sd_bus_close_unref(bus);
  return identity;
}

template <typename Condition>
bool Within(std::chrono::milliseconds bound, Condition condition) {
  const auto until = std::chrono::steady_clock::now() + bound;
  // The condition is tried before the clock is read, so it runs at least once. One slow try can
  // overrun the bound.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

double ProcessCpuSeconds() {
  // Covers all threads of this process, the service's included, but not the daemon, which is a
  // child.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(MprisService, ABusThatGoesAwayIsJoinedAgainWhenItComesBack) {
  PrivateBus daemon;
  ASSERT_TRUE(daemon.Start());
  setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), 1);
  std::atomic<int> presses{0};
  host::MprisService service;
  std::string error;
  ASSERT_TRUE(service.Start(
      std::make_shared<host::BusBoard>(),
      [&](std::vector<KBDKEYINFO>, std::function<bool()>) {
        ++presses;
        return true;
      },
      error))
      << error;
  ASSERT_TRUE(Within(3s, [&] { return AskPlayer(daemon.address()) == "Zembrovalithquarnex"; }));
  EXPECT_EQ(service.Name(), kName);

  daemon.Stop();
  ASSERT_TRUE(Within(3s, [&] { return service.Note().find("session bus went away") != std::string::npos; }))
      << service.Note();
  EXPECT_EQ(service.Name(), "");
  // Away, the thread tries again now and then, never in a loop.
  const double cpu = ProcessCpuSeconds();
  std::this_thread::sleep_for(1500ms);
  // A thread retrying without a pause would use up to 1.5 s of CPU in this time.
  EXPECT_LT(ProcessCpuSeconds() - cpu, 0.1) << "CPU seconds while the bus is away";

  ASSERT_TRUE(daemon.Start());
  // Next is sent only once Identity has been answered, so the tries made before the service is
  // back press nothing and the count below is 1.
  EXPECT_TRUE(Within(8s, [&] { return AskPlayer(daemon.address(), true) == "Zembrovalithquarnex"; }))
      << "joined again: " << service.Note();
  EXPECT_EQ(presses.load(), 1) << "a command on the bus it joined again";
  EXPECT_EQ(service.Name(), kName);
  EXPECT_EQ(service.Note(), "") << "all is well again";

  // Stopped while away, it ends within its bound.
  daemon.Stop();
  ASSERT_TRUE(Within(3s, [&] { return !service.Note().empty(); }));
  const auto before = std::chrono::steady_clock::now();
  service.Stop();
  // Stop has to cut short the wait between two tries to join, not sit it out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 300ms);
  EXPECT_NE(service.Note().find("session bus went away"), std::string::npos) << service.Note();
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
