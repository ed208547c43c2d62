#include "host/drive/worker_drive.h"

#include <gtest/gtest.h>

#include "host/drive/virtual_drive.h"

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
  std::mutex mutex;
  std::condition_variable released;
  bool hang = false;
  std::vector<std::string> done;
  std::vector<std::string> gone;
  std::thread::id goneOn;
  std::atomic<int> opens{0};
  std::atomic<int> discQueries{0};
  std::atomic<int> trackQueries{0};
  std::atomic<int> closeMs{0};  // how long a handle takes to close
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
  ~GateDevice() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(gate_.closeMs.load()));
    gate_.Gone("device");
  }
  APIRET Status(host::DriveStatus& s) override {
    gate_.Pass();
    s.playing = playing_;
    return NO_ERROR;
  }
  // Tracks 1 to 3, 100 frames each from frame 150.
  APIRET DiscInfo(host::DiscSummary& d) override {
    gate_.Pass();
    ++gate_.discQueries;
    d.firstTrack = 1;
    d.lastTrack = 3;
    d.leadOut = 450;
    return NO_ERROR;
  }
  APIRET TrackInfo(std::uint8_t track, host::TrackSummary& t) override {
    gate_.Pass();
    ++gate_.trackQueries;
    if (track < 1 || track > 3) return ERROR_DRV_INVALID_PARAMETER;
    t.start = 150 + 100u * (track - 1u);
    return NO_ERROR;
  }
  APIRET HeadLocation(std::uint32_t& f) override {
    gate_.Pass();
    f = ++head_;
    return NO_ERROR;
  }
  APIRET Play(std::uint32_t from, std::uint32_t) override {
    playing_ = true;
    return Note("play " + std::to_string(from));
  }
  APIRET Stop() override {
    playing_ = false;
    return Note("stop");
  }
  APIRET Resume() override {
    playing_ = true;
    return Note("resume");
  }

 private:
  APIRET Note(std::string what) {
    gate_.Pass();
    gate_.Did(std::move(what));
    return NO_ERROR;
  }
  Gate& gate_;
  std::uint32_t head_ = 0;
  bool playing_ = true;
};

class GateDrive : public host::Drive {
 public:
  explicit GateDrive(Gate& gate) : gate_(gate) {}
  ~GateDrive() override { gate_.Gone("drive"); }
  APIRET OpenDevice(std::unique_ptr<host::DriveDevice>& device) override {
    gate_.Pass();
    ++gate_.opens;
    device = std::make_unique<GateDevice>(gate_);
    return NO_ERROR;
  }
  std::string Reason() override {
    gate_.Pass();
    return "drive not ready";
  }
  bool MayBlock() const override { return true; }

 private:
  Gate& gate_;
};

template <typename F>
std::chrono::milliseconds Took(F f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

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
  gate.Hang(true);
  std::uint32_t head = 0;
  APIRET rc = NO_ERROR;
  const auto first = Took([&] { rc = device->HeadLocation(head); });
  EXPECT_EQ(rc, ERROR_DRV_NOT_READY);
  EXPECT_GE(first, kBound);
  EXPECT_LT(first, kBound * 4);
  // While it hangs, nothing waits: queries and commands answer at once.
  host::DriveStatus status;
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
  // The late answer was asked before the commands: the next query of its
  // kind hears what they make of the drive (the play's start), and the one
  // after it a fresh answer.
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 150u);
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
  EXPECT_EQ(drive.OpenDevice(device), ERROR_NOT_READY);
  const auto again = Took([&] {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(drive.OpenDevice(device), ERROR_NOT_READY);
  });
  EXPECT_LT(again, kBound);
  EXPECT_FALSE(device);
  gate.Hang(false);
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
    device->Status(status);
    took = Took([&] {
      device->Stop();
      device->Stop();
      device.reset();
      drive.reset();
    });
  }
  EXPECT_LT(took, 300ms);
  EXPECT_TRUE(gate->Gone().empty()) << "destroyed under a call still running";
  gate->Hang(false);  // let the stuck thread finish before the gate goes
  std::this_thread::sleep_for(2 * kBound);
  EXPECT_EQ(gate->Done(), (std::vector<std::string>{"stop", "stop"}));
  EXPECT_EQ(gate->Gone(), (std::vector<std::string>{"device", "drive"})) << "once free, the worker ends the drive";
  EXPECT_NE(gate->goneOn, std::this_thread::get_id());
}

// The end of a free worker: the calls accepted before are carried out, then
// a handle still open and the drive are destroyed, on the worker, before
// the destructor returns; the handle's later calls find no drive. (A call
// that has run past the bound when the end comes is held up in the device:
// the end parks the worker then, as the test above shows.)
TEST(WorkerDrive, TheEndDestroysTheDriveAndItsOpenHandlesOnTheWorker) {
  Gate gate;
  auto drive = std::make_unique<host::WorkerDrive>(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive->OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  ASSERT_EQ(device->Status(status), NO_ERROR);
  ASSERT_EQ(device->Play(150, 300), NO_ERROR);
  drive.reset();
  EXPECT_EQ(gate.Done(), (std::vector<std::string>{"play 150"}));
  EXPECT_EQ(gate.Gone(), (std::vector<std::string>{"device", "drive"}));
  EXPECT_NE(gate.goneOn, std::this_thread::get_id());
  EXPECT_EQ(device->Stop(), ERROR_DRV_NOT_READY);
}

TEST(WorkerDrive, CommandsBehindAStuckCallAreBounded) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  gate.Hang(true);
  device->Stop();
  for (std::size_t i = 0; i < host::WorkerDrive::kMostQueued + 50; ++i) device->Resume();
  gate.Hang(false);
  std::this_thread::sleep_for(4 * kBound);
  EXPECT_EQ(gate.Done().size(), host::WorkerDrive::kMostQueued + 1) << "the rest were refused, not queued";
}

// The open reads the disc's table on the worker: a late open's handle
// answers the disc and track queries that follow at once, from what the
// open read, and while the drive is busy after that, too.
TEST(WorkerDrive, ALateOpenServesTheTableItReadToTheQueriesAfterIt) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  gate.Hang(true);
  std::unique_ptr<host::DriveDevice> device;
  EXPECT_EQ(drive.OpenDevice(device), ERROR_NOT_READY);
  gate.Hang(false);
  std::this_thread::sleep_for(kBound);
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  EXPECT_EQ(gate.discQueries.load(), 1);
  EXPECT_EQ(gate.trackQueries.load(), 3);
  gate.Hang(true);  // nothing below may reach the drive in time
  const auto took = Took([&] {
    for (int round = 0; round < 2; ++round) {
      host::DiscSummary disc;
      EXPECT_EQ(device->DiscInfo(disc), NO_ERROR) << round;
      EXPECT_EQ(disc.lastTrack, 3) << round;
      EXPECT_EQ(disc.leadOut, 450u) << round;
      for (std::uint8_t track = 1; track <= 3; ++track) {
        host::TrackSummary answer;
        EXPECT_EQ(device->TrackInfo(track, answer), NO_ERROR) << int{track};
        EXPECT_EQ(answer.start, 150u + 100u * (track - 1u)) << int{track};
      }
    }
  });
  EXPECT_LT(took, kBound * 3) << "the bound is paid once at most";
  host::TrackSummary none;
  EXPECT_EQ(device->TrackInfo(4, none), ERROR_DRV_NOT_READY) << "a track the open did not read";
  gate.Hang(false);
  std::this_thread::sleep_for(kBound);  // the worker catches up before the gate goes
}

// While a slow drive works through a command, its status and head are
// what they will be once it is done.
TEST(WorkerDrive, QueriesBehindALateCommandAnswerWhatTheCommandMakesOfTheDrive) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  ASSERT_EQ(device->Stop(), NO_ERROR);
  host::DriveStatus status;
  ASSERT_EQ(device->Status(status), NO_ERROR);
  EXPECT_FALSE(status.playing);
  gate.Hang(true);
  EXPECT_EQ(device->Play(250, 350), ERROR_DRV_NOT_READY);  // accepted, not done in time
  struct Case {
    const char* command;
    bool playing;
  };
  for (const Case& c : {Case{"play", true}, Case{"stop", false}, Case{"resume", true}}) {
    if (std::string(c.command) == "stop") device->Stop();
    if (std::string(c.command) == "resume") device->Resume();
    host::DriveStatus now;
    EXPECT_EQ(device->Status(now), NO_ERROR) << c.command;
    EXPECT_EQ(now.playing, c.playing) << c.command;
  }
  std::uint32_t head = 0;
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 250u) << "a play's head is at its start until it is heard";
  gate.Hang(false);
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(gate.Done(), (std::vector<std::string>{"stop", "play 250", "stop", "resume"}));
}

// A status and a head asked while the drive is slow, then a play: once the
// drive has caught up, their answers (of the drive before the play) are not
// given to the queries after it, which would hear play stopped just as it
// began; those answer what the play makes of the drive, then the drive.
TEST(WorkerDrive, ALateAnswerAskedBeforeAPlayDoesNotAnswerAfterIt) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  ASSERT_EQ(device->Stop(), NO_ERROR);
  std::uint32_t head = 0;
  // With no command between, a late answer goes to the next query of its
  // kind, and the one after it asks the drive.
  gate.Hang(true);
  EXPECT_EQ(device->HeadLocation(head), ERROR_DRV_NOT_READY);
  gate.Hang(false);
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 1u);
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 2u);
  gate.Hang(true);
  host::DriveStatus status;
  device->Status(status);  // runs late: the drive, stopped, answers after the bound
  device->HeadLocation(head);
  EXPECT_EQ(device->Play(250, 350), ERROR_DRV_NOT_READY);
  gate.Hang(false);
  for (int i = 0; i < 100 && gate.Done().size() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(gate.Done(), (std::vector<std::string>{"stop", "play 250"}));
  std::this_thread::sleep_for(kBound);  // the worker is free again
  host::DriveStatus now;
  EXPECT_EQ(device->Status(now), NO_ERROR);
  EXPECT_TRUE(now.playing) << "the answer asked before the play";
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 250u) << "the head asked before the play";
  // The next ones are the drive's own.
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR);
  EXPECT_EQ(head, 4u);
  EXPECT_EQ(device->Status(now), NO_ERROR);
  EXPECT_TRUE(now.playing);
}

// "The drive does not answer" only once a call has made no progress for
// the stuck time; before that the reason is the last the drive gave, and
// when it answers again, its own.
TEST(WorkerDrive, TheDriveDoesNotAnswerOnlyOnceACallIsStuck) {
  Gate gate;
  constexpr auto kStuck = 4 * kBound;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound, kStuck);
  // Asked on the worker, never waited for: the answer comes the next time.
  EXPECT_EQ(drive.Reason(), "waiting for the drive");
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(drive.Reason(), "drive not ready");
  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  ASSERT_EQ(device->Status(status), NO_ERROR);
  gate.Hang(true);
  const auto start = Clock::now();
  std::uint32_t head = 0;
  EXPECT_EQ(device->HeadLocation(head), ERROR_DRV_NOT_READY);
  EXPECT_EQ(drive.Reason(), "drive not ready") << "slow, not stuck";
  EXPECT_EQ(device->Status(status), NO_ERROR) << "the status it last gave";
  std::this_thread::sleep_until(start + kStuck + kBound);
  EXPECT_EQ(drive.Reason(), "the drive does not answer");
  EXPECT_EQ(device->Status(status), ERROR_DRV_NOT_READY) << "a stuck drive's status is not made up";
  gate.Hang(false);
  std::this_thread::sleep_for(kBound);
  EXPECT_EQ(drive.Reason(), "drive not ready") << "the late reason, once the drive is back";
  EXPECT_EQ(drive.Reason(), "drive not ready") << "and asked anew";
  host::DiscSummary disc;
  ASSERT_EQ(device->DiscInfo(disc), NO_ERROR);
  EXPECT_EQ(drive.Reason(), "") << "an audio disc found: no reason holds while the drive is asked";
  EXPECT_EQ(device->HeadLocation(head), NO_ERROR) << "the late head";
  EXPECT_EQ(device->Status(status), NO_ERROR);
}

// A worker busy with a call nobody waits for (a handle closing) is not
// behind: the next call waits for its answer within the bound.
TEST(WorkerDrive, ABusyWorkerThatIsNotBehindStillAnswersInTime) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<GateDrive>(gate), kBound);
  std::unique_ptr<host::DriveDevice> first;
  ASSERT_EQ(drive.OpenDevice(first), NO_ERROR);
  gate.closeMs = static_cast<int>(kBound.count() / 2);
  first.reset();
  std::unique_ptr<host::DriveDevice> second;
  EXPECT_EQ(drive.OpenDevice(second), NO_ERROR);
  host::DiscSummary disc;
  EXPECT_EQ(second->DiscInfo(disc), NO_ERROR);
  EXPECT_EQ(disc.lastTrack, 3);
  gate.closeMs = 0;
}

// A disc with tracks is not yet an audio disc: one whose tracks all answer
// data has its reason asked for after all, however often its disc query
// is answered again; a disc with one audio track has none.
TEST(WorkerDrive, ADiscOfDataTracksOnlyHasItsReason) {
  for (const bool mixed : {false, true}) {
    host::DiscToc toc;
    toc.tracks = {{150, TRACK_CONTROL_DATA}, {3000, mixed ? std::uint8_t{0} : TRACK_CONTROL_DATA}};
    toc.leadOut = 6000;
    host::WorkerDrive drive(host::VirtualDrive::Holding(toc), kBound, 4 * kBound);
    std::unique_ptr<host::DriveDevice> device;
    ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
    for (int pass = 0; pass < 3; ++pass) {
      host::DiscSummary disc;
      ASSERT_EQ(device->DiscInfo(disc), NO_ERROR);
      for (std::uint8_t t = 1; t <= 2; ++t) {
        host::TrackSummary track;
        ASSERT_EQ(device->TrackInfo(t, track), NO_ERROR);
      }
      drive.Reason();  // asked on the worker; the answer comes the next time
      std::this_thread::sleep_for(kBound);
    }
    EXPECT_EQ(drive.Reason(), mixed ? "" : "a data disc") << (mixed ? "mixed" : "data only");
    device.reset();
  }
}

}  // namespace

// A drive that knows it holds no disc: the wait's open, disc query, close
// and reason are answered on the caller's thread, the drive untouched; a
// call that needs the drive opens the handle on the worker first, and a
// drive busy with an earlier call is not answered from what it knew.
class EmptyDrive : public GateDrive {
 public:
  explicit EmptyDrive(Gate& gate) : GateDrive(gate) {}
  std::optional<std::string> KnownEmpty() override { return std::string("no disc"); }
};

TEST(WorkerDrive, AnEmptyDriveIsAnsweredFromWhatItKnows) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<EmptyDrive>(gate), 300ms);
  gate.Hang(true);  // a call that reached the drive would not come back: the open would fail
  for (int pass = 0; pass < 5; ++pass) {
    std::unique_ptr<host::DriveDevice> device;
    ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
    host::DiscSummary disc;
    EXPECT_EQ(device->DiscInfo(disc), ERROR_DRV_NOT_READY);
    EXPECT_EQ(drive.Reason(), "no disc");
  }
  EXPECT_EQ(gate.opens.load(), 0);
  EXPECT_EQ(gate.discQueries.load(), 0);
  gate.Hang(false);

  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  EXPECT_EQ(device->Status(status), NO_ERROR);
  EXPECT_EQ(gate.opens.load(), 1);

  // The worker busy with a call: the next open goes to the drive.
  gate.Hang(true);
  device->Status(status);  // runs past the bound: the worker is behind
  std::unique_ptr<host::DriveDevice> another;
  EXPECT_EQ(drive.OpenDevice(another), ERROR_NOT_READY);
  gate.Hang(false);
  // Once the worker has caught up, the late open's handle goes to the next open.
  for (int i = 0; i < 200 && drive.OpenDevice(another) != NO_ERROR; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(another, nullptr);
  EXPECT_EQ(gate.opens.load(), 2);
}

// A drive that finds no disc only when asked: the open that asked lets its
// handle go in the same call, so that its close is no second call; a call
// that needs the drive after all opens it again.
class NoDiscDevice : public GateDevice {
 public:
  explicit NoDiscDevice(Gate& gate) : GateDevice(gate) {}
  APIRET DiscInfo(host::DiscSummary& d) override {
    d = host::DiscSummary{};
    return ERROR_NOT_READY;
  }
};

class NoDiscDrive : public GateDrive {
 public:
  explicit NoDiscDrive(Gate& gate) : GateDrive(gate), gate_(gate) {}
  APIRET OpenDevice(std::unique_ptr<host::DriveDevice>& device) override {
    ++gate_.opens;
    device = std::make_unique<NoDiscDevice>(gate_);
    return NO_ERROR;
  }

 private:
  Gate& gate_;
};

TEST(WorkerDrive, AnOpenThatFindsNoDiscLetsItsHandleGoAtOnce) {
  Gate gate;
  host::WorkerDrive drive(std::make_unique<NoDiscDrive>(gate), 300ms);
  for (int pass = 0; pass < 3; ++pass) {
    std::unique_ptr<host::DriveDevice> device;
    ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
    EXPECT_EQ(gate.Gone().size(), static_cast<std::size_t>(pass + 1)) << "the handle went with the open";
    host::DiscSummary disc;
    EXPECT_EQ(device->DiscInfo(disc), ERROR_NOT_READY);
  }
  EXPECT_EQ(gate.opens.load(), 3);

  std::unique_ptr<host::DriveDevice> device;
  ASSERT_EQ(drive.OpenDevice(device), NO_ERROR);
  host::DriveStatus status;
  EXPECT_EQ(device->Status(status), NO_ERROR);
  EXPECT_EQ(gate.opens.load(), 5) << "a call that needs the drive opens it again";
  device.reset();
  for (int i = 0; i < 200 && gate.Gone().size() < 5; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(gate.Gone().size(), 5u) << "and its close lets that handle go";
}
