/*
 * Tests how the player's thread and the bus thread meet. A BusBoard carries the published view one
 * way, waking the reader through a file descriptor, and head samples on request; MprisService is
 * run against a missing and an unreachable session bus. The service tests change the environment
 * of the whole process, so the variable must be set or cleared before Start.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/bus/bus_board.h"
#include "host/bus/mpris_service.h"

namespace {

using namespace std::chrono_literals;

TEST(BusBoard, AChangedViewWakesTheBusAndTheSameOneDoesNot) {
  host::BusBoard board;
  ASSERT_TRUE(board.Ok());
  pollfd fd{board.ChangeFd(), POLLIN, 0};
  host::PlayerView v;
  board.Publish(v);
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "the view it starts with";
  v.volume = 105;
  board.Publish(v);
  EXPECT_EQ(poll(&fd, 1, 0), 1);
  // The descriptor stays readable until the change is taken; a poll loop that skipped this would
  // spin.
  board.TakeChange();
  EXPECT_EQ(poll(&fd, 1, 0), 0);
  EXPECT_EQ(board.View().volume, 105);
}

TEST(BusBoard, AnAskForTheHeadIsAnsweredFromTheOtherThreadOrTimesOut) {
  host::BusBoard board;
  board.Sample(host::HeadSample{100, 1, true});
  std::atomic<bool> stop{false};
  std::thread player([&] {
    // Answers start at 200, above the 100 stored first, so a stale sample cannot pass for an
    // answer.
    std::uint32_t frame = 200;
    while (!stop.load()) {
      if (board.HeadAsked()) board.Sample(host::HeadSample{frame++, 2, true});
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_GE(board.AskHead(1s).frame, 200u);
  stop = true;
  // Once the thread is joined nobody answers, so the next ask has to wait out its 30 ms.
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
  ASSERT_TRUE(service.Start(std::make_shared<host::BusBoard>(), {}, error)) << error;
  // Start succeeds before the connection is tried, so the failure arrives later as a note; wait
  // about a second for it.
  for (int i = 0; i < 100 && service.Note().empty(); ++i) std::this_thread::sleep_for(10ms);
  service.Stop();
  EXPECT_NE(service.Note().find("cannot connect to the session bus"), std::string::npos) << service.Note();
  EXPECT_EQ(service.Name(), "");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
