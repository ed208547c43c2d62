/*
 * Checks that WorkerDrive runs a drive's calls on a thread of its own, so that a hung drive costs
 * the caller a bounded wait at most. The drive behind it is a double whose calls stop at a Gate
 * until the test releases them. The test thread and the worker share that Gate, which must outlive
 * the worker. The usual course is to open a handle while the gate is free, then close the gate,
 * make calls, open it again and look at what was carried out and destroyed.
 */
#include "host/drive/worker_drive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A drive whose calls can be made to hang until released; it records the
// commands it carried out, in order, and what of it has been destroyed
// (and on which thread).
struct Gate {
  // Guards the fields below it, which both threads use, except opens, which is atomic and is read
  // without the lock.
  std::mutex mutex;
  std::condition_variable released;
  bool hang = false;
  std::vector<std::string> done;
  std::vector<std::string> gone;
  std::thread::id goneOn;
  std::atomic<int> opens{0};
  void Gone(std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    gone.push_back(std::move(what));
    goneOn = std::this_thread::get_id();
  }
  std::vector<std::string> Gone() {
    std::lock_guard<std::mutex> lock(mutex);
    return gone;
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait gives up the mutex, so Hang and the readers still get in while a call is stuck
    // here. The condition is checked again on each wakeup.
    released.wait(lock, [&] { return !hang; });
  }
  void Hang(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    hang = on;
    released.notify_all();
  }
  void Did(std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    done.push_back(std::move(what));
  }
  std::vector<std::string> Done() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

class GateDevice : public host::DriveDevice {
 public:
  explicit GateDevice(Gate& gate) : gate_(gate) {}
  ~GateDevice() override { gate_.Gone("device"); }
  APIRET Status(host::DriveStatus& s) override {
    gate_.Pass();
    s.playing = true;
    return NO_ERROR;
  }
  APIRET HeadLocation(std::uint32_t& f) override {
    gate_.Pass();
    // Each call that gets through gives the next number, so an answer tells which call it came
    // from: 1 is the first, however late it arrives.
    f = ++head_;
    return NO_ERROR;
  }
  APIRET Play(std::uint32_t from, std::uint32_t) override { return Note("play " + std::to_string(from)); }
  APIRET Stop() override { return Note("stop"); }
  APIRET Resume() override { return Note("resume"); }

 private:
  APIRET Note(std::string what) {
    // The gate comes first, so a command is recorded only once it has been let through, not when
    // it was asked for.
    gate_.Pass();
    gate_.Did(std::move(what));
    return NO_ERROR;
  }
  Gate& gate_;
  std::uint32_t head_ = 0;
};

class GateDrive : public host::Drive {
 public:
  explicit GateDrive(Gate& gate) : gate_(gate) {}
  ~GateDrive() override { gate_.Gone("drive"); }
  APIRET OpenDevice(std::unique_ptr<host::DriveDevice>& device) override {
    gate_.Pass();
    // Counted after the gate, so an open that hangs is not in the count until it is released.
    ++gate_.opens;
    device = std::make_unique<GateDevice>(gate_);
    return NO_ERROR;
  }
  bool MayBlock() const override { return true; }

 private:
  Gate& gate_;
};

template <typename F>
std::chrono::milliseconds Took(F f) {
  // Uses the steady clock, so a change of the system's time cannot upset the measured limits; the
  // result is cut to whole milliseconds.
  const auto start = Clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The longest a caller should wait on one call. The sleeps and most limits below are multiples of
// it, so they follow when it changes.
constexpr auto kBound = 50ms;

TEST(WorkerDrive, AnswersAtOnceWhenTheDriveDoes) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  EXPECT_EQ(device->Status(status), NO_ERROR);
  EXPECT_TRUE(status.playing);
  std::uint32_t head = 0;
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 1u);
}

TEST(WorkerDrive, AHungCallCostsTheBoundOnceThenNothingAndItsAnswerComesLater) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  // Closed only after the open has succeeded, so that the query below is the first call to hang.
  gate.Hang(true);
  std::uint32_t head = 0;
  APIRET rc = NO_ERROR;
  const auto first = Took([&] { rc = device->HeadLocation(head); });
  EXPECT_EQ(rc, ERROR_DRV_NOT_READY);
  EXPECT_GE(first, kBound);
  EXPECT_LT(first, kBound * 4);
  // While it hangs, nothing waits: queries and commands answer at once.
  host::DriveStatus status;
  // These are 43 calls; if each waited for its bound they would take over 2 seconds instead of
  // less than 50 ms.
  const auto rest = Took([&] {
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(device->Status(status), ERROR_DRV_NOT_READY);
      EXPECT_EQ(device->HeadLocation(head), ERROR_DRV_NOT_READY);
    }
    device->Stop();
    device->Play(150, 300);
    device->Stop();
  });
  EXPECT_LT(rest, kBound) << "a stuck drive must not slow every call";
  gate.Hang(false);
  // The late answer goes to the next query of its kind.
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 1u);
  // A 2 here also shows that the 20 head queries refused during the hang never reached the drive,
  // as each would have raised the number.
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 2u) << "and after it, a fresh one";
  // Every accepted command was carried out, in order.
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(gate.Done(), (std::vector<std::string>{"stop", "play 150", "stop"}));
}

TEST(WorkerDrive, AHungOpenKeepsTheWaitMovingAndTheNextOpenGetsTheHandle) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  gate.Hang(true);
  std::unique_ptr<host::DriveDevice> device;
  // An open that runs out of time gives ERROR_NOT_READY, while calls on a handle give
  // ERROR_DRV_NOT_READY.
  EXPECT_EQ(drive.OpenDevice(device), ERROR_NOT_READY);
  const auto again = Took([&] {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(drive.OpenDevice(device), ERROR_NOT_READY);
  });
  EXPECT_LT(again, kBound);
  EXPECT_FALSE(device);
  gate.Hang(false);
  // Gives the worker time to finish the open that was stuck, so that its handle is ready for the
  // next call.
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(drive.OpenDevice(device), NO_ERROR);
  EXPECT_TRUE(device);
  EXPECT_EQ(gate.opens.load(), 1) << "the late open's handle, not a second open";
}

TEST(WorkerDrive, EndsAtOnceWhileACallHangsForGood) {
  auto gate = std::make_shared<Gate>();  // outlives the drive: its thread is still in a call
  std::chrono::milliseconds took{};
  {
    auto drive = std::make_unique<host::WorkerDrive>(std::make_unique<GateDrive>(*gate), kBound);
    std::unique_ptr<host::DriveDevice> device;
    ASSERT_EQ(drive->OpenDevice(device), NO_ERROR);
    gate->Hang(true);
    host::DriveStatus status;
    // Leaves the worker stuck in a call; this wait of one bound is kept out of the time measured
    // below.
    device->Status(status);
    took = Took([&] {
      device->Stop();
      device->Stop();
      // The handle goes first, then the drive, both while the worker is still inside the device,
      // so neither may destroy the real objects here.
      device.reset();
      drive.reset();
    });
  }
  EXPECT_LT(took, 300ms);
  EXPECT_TRUE(gate->Gone().empty()) << "destroyed under a call still running";
  gate->Hang(false);  // let the stuck thread finish before the gate goes
  // Time for the worker to carry out the two queued stops and then destroy the device and the
  // drive, all after its owner has gone.
  std::this_thread::sleep_for(2 * kBound);
  EXPECT_EQ(gate->Done(), (std::vector<std::string>{"stop", "stop"}));
  EXPECT_EQ(gate->Gone(), (std::vector<std::string>{"device", "drive"})) << "once free, the worker ends the drive";
  // The destruction ran on the worker, not on the thread that let go of the drive.
  EXPECT_NE(gate->goneOn, std::this_thread::get_id());
}

// The end of a free worker: the calls accepted before are carried out, then
// a handle still open and the drive are destroyed, on the worker, before
// the destructor returns; the handle's later calls find no drive.
TEST(WorkerDrive, TheEndDestroysTheDriveAndItsOpenHandlesOnTheWorker) {
  Gate gate;
  auto drive = std::make_unique<host::WorkerDrive>(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive->OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  ASSERT_EQ(device->Status(status), NO_ERROR);
  gate.Hang(true);
  // The error means only that there was no result in time; the command stays accepted and is
  // expected in the record below.
  EXPECT_EQ(device->Play(150, 300), ERROR_DRV_NOT_READY);  // accepted, not done in time
  // The gate needs a thread of its own to open it, because this one is about to sit in the
  // destructor. It opens after 25 ms, within the 50 ms bound.
  std::thread release([&] {
    std::this_thread::sleep_for(kBound / 2);
    gate.Hang(false);
  });
  drive.reset();
  release.join();
  EXPECT_EQ(gate.Done(), (std::vector<std::string>{"play 150"}));
  EXPECT_EQ(gate.Gone(), (std::vector<std::string>{"device", "drive"}));
  EXPECT_NE(gate.goneOn, std::this_thread::get_id());
  // The handle outlives the drive here, so its calls have to fail cleanly instead of reaching the
  // destroyed device.
  EXPECT_EQ(device->Stop(), ERROR_DRV_NOT_READY);
}

TEST(WorkerDrive, CommandsBehindAStuckCallAreBounded) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  gate.Hang(true);
  // This command is the one the worker is stuck in, so it takes no place in the queue that the
  // loop then fills.
  device->Stop();
  for (std::size_t i = 0; i < host::WorkerDrive::kMostQueued + 50; ++i) device->Resume();
  gate.Hang(false);
  std::this_thread::sleep_for(4 * kBound);
  // The stuck stop and a full queue of resumes make kMostQueued + 1. The loop offers 50 more than
  // fit, and those must not turn up later.
  EXPECT_EQ(gate.Done().size(), host::WorkerDrive::kMostQueued + 1) << "the rest were refused, not queued";
}

}  // namespace
