#include "host/drive/worker_drive.h"

#include <bitset>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/drive/requests.h"

namespace host {
namespace {

struct Job {
  std::function<APIRET()> run;
  APIRET rc = ERROR_DRV_NOT_READY;
  bool done = false;
};

enum class Posted { Done, Queued, Refused };

// Which query a late answer belongs to: the request, and for a track query
// the track asked about.
struct QueryKey {
  DriveRequest request;
  std::uint8_t track = 0;
  auto operator<=>(const QueryKey&) const = default;
};

// A query that ran late (or was asked ahead), and where its answer goes.
struct Late {
  std::shared_ptr<Job> job;
  std::shared_ptr<void> answer;
  std::uint64_t commandsBefore = 0;  // the handle's commands that change its answer, accepted when it was asked
};

// A handle of the wrapped drive; created, used and destroyed on the worker.
// The open also reads the disc's table on it (the disc query and each
// track's), whose answers serve the first queries of the handle.
// A handle opened from what the drive knew (no disc, a moment ago) is opened
// on the worker only when a call of it reaches the worker: opener is the
// drive then, until it is.
struct Slot {
  std::unique_ptr<DriveDevice> device;
  std::map<QueryKey, Late> asked;  // filled on the worker before the open is done
  Drive* opener = nullptr;

  // The handle a call goes to, on the worker; null when there is none.
  DriveDevice* Device() {
    if (opener != nullptr) {
      Drive* drive = opener;
      opener = nullptr;
      if (drive->OpenDevice(device) != NO_ERROR) device.reset();
    }
    return device.get();
  }
};

template <typename Answer, typename Call>
void AskAhead(Slot& slot, QueryKey key, Call call) {
  auto answer = std::make_shared<Answer>();
  auto job = std::make_shared<Job>();
  job->rc = call(*slot.device, *answer);
  job->done = true;
  slot.asked[key] = Late{job, answer};
}

// The disc's table, read as part of the open: a table read by the player
// soon after meets no call that has to go to the drive, so none of its
// answers can come too late.
APIRET OpenAndReadTable(Drive& inner, Slot& slot) {
  const APIRET rc = inner.OpenDevice(slot.device);
  if (rc != NO_ERROR || !slot.device) return rc;
  AskAhead<DiscSummary>(slot, {DriveRequest::DiscInfo}, [](DriveDevice& d, DiscSummary& a) { return d.DiscInfo(a); });
  const Late& disc = slot.asked.at(QueryKey{DriveRequest::DiscInfo});
  const auto summary = *std::static_pointer_cast<DiscSummary>(disc.answer);
  if (disc.job->rc != NO_ERROR || summary.firstTrack < 1 || summary.lastTrack < summary.firstTrack) {
    // No disc: the handle goes at once and is opened again only if a call
    // needs it, as one opened from what the drive knew is, so that closing
    // it costs the worker no call.
    slot.device.reset();
    slot.opener = &inner;
    return rc;
  }
  for (int track = summary.firstTrack; track <= summary.lastTrack; ++track) {
    const auto t = static_cast<std::uint8_t>(track);
    AskAhead<TrackSummary>(slot, {DriveRequest::TrackInfo, t},
                           [t](DriveDevice& d, TrackSummary& a) { return d.TrackInfo(t, a); });
  }
  return rc;
}

}  // namespace

struct WorkerDrive::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  std::deque<std::shared_ptr<Job>> queue;
  bool running = false;
  bool behind = false;  // a call ran past the bound; cleared once the queue is empty
  bool stopping = false;
  bool destroying = false;  // asked to stop and free: the drive is going, on the worker
  bool ended = false;       // the drive is gone and the worker about to return
  std::unique_ptr<Drive> inner;
  std::vector<std::weak_ptr<Slot>> slots;  // every handle opened, for the end
  std::chrono::milliseconds bound;
  std::chrono::milliseconds stuckAfter;
  // Since when the call under way has run: a drive stuck in one call for
  // stuckAfter does not answer.
  std::chrono::steady_clock::time_point runningSince;
  // The player's thread only:
  std::shared_ptr<Job> lateOpen;
  std::shared_ptr<Slot> lateSlot;
  Late lateReason;
  // The drive's last reason (empty once a disc query found audio); none
  // before it first gave one.
  std::optional<std::string> lastReason;
  bool holdsAudio = false;  // the last disc query found an audio disc: no reason to ask for
  // A disc with tracks may hold data tracks only: the tracks' answers tell.
  // The disc (its summary) whose every track answered data is no audio
  // disc, however often its disc query is answered again.
  DiscSummary disc{};
  std::bitset<100> dataTracks, audioTracks;
  bool dataOnly = false;

  static void Loop(const std::shared_ptr<Shared>& shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      if (shared->queue.empty()) break;  // asked to stop, and every accepted call carried out
      std::shared_ptr<Job> job = shared->queue.front();
      shared->queue.pop_front();
      shared->running = true;
      shared->runningSince = std::chrono::steady_clock::now();
      lock.unlock();
      const APIRET rc = job->run();
      job->run = nullptr;  // what it holds goes now, on this thread
      lock.lock();
      job->rc = rc;
      job->done = true;
      shared->running = false;
      if (shared->queue.empty()) shared->behind = false;
      shared->finished.notify_all();
    }
    // The handles still open go first (a handle may lean on its drive),
    // then the drive; a handle's later calls find it gone.
    shared->destroying = true;
    shared->finished.notify_all();
    std::vector<std::shared_ptr<Slot>> open;
    for (const std::weak_ptr<Slot>& slot : shared->slots)
      if (std::shared_ptr<Slot> held = slot.lock()) open.push_back(std::move(held));
    shared->slots.clear();
    std::unique_ptr<Drive> inner = std::move(shared->inner);
    lock.unlock();
    for (const std::shared_ptr<Slot>& slot : open) slot->device.reset();
    inner.reset();
    lock.lock();
    shared->ended = true;
    shared->finished.notify_all();
  }

  // Queues a job without waiting for it.
  void Queue(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(job);
    wake.notify_one();
  }

  // Queues a job and waits for it the bounded time, unless the drive is
  // behind: a call was not done in its time, and the worker has not yet
  // caught up with every call queued since. So a drive that is merely busy
  // (a call of the reason line's, a close) still answers in time, while one
  // that is slow or stuck costs the player's thread the bound once.
  Posted Post(const std::shared_ptr<Job>& job, bool mayRefuse = true) {
    std::unique_lock<std::mutex> lock(mutex);
    const bool idle = queue.empty() && !running;
    if (!idle && mayRefuse && queue.size() >= kMostQueued) return Posted::Refused;
    queue.push_back(job);
    wake.notify_one();
    if (behind) return Posted::Queued;
    finished.wait_for(lock, bound, [&] { return job->done; });
    if (job->done) return Posted::Done;
    behind = true;
    return Posted::Queued;
  }

  // The drive's reason when it knows it holds no disc and the worker is
  // free: nothing queued ahead that could change what the drive would say.
  std::optional<std::string> KnownEmpty() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (behind || running || !queue.empty() || destroying || !inner) return std::nullopt;
    }
    return inner->KnownEmpty();
  }

  bool Done(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(mutex);
    return job->done;
  }

  // One call has run for stuckAfter and not come back.
  bool Stuck() {
    std::lock_guard<std::mutex> lock(mutex);
    return running && std::chrono::steady_clock::now() - runningSince >= stuckAfter;
  }
};

namespace {

using Shared = WorkerDrive::Shared;

class WorkerDevice : public DriveDevice {
 public:
  WorkerDevice(std::shared_ptr<Shared> shared, std::shared_ptr<Slot> slot)
      : shared_(std::move(shared)), slot_(std::move(slot)), late_(slot_->asked) {
    for (const auto& [key, asked] : slot_->asked)
      if (asked.job->rc == NO_ERROR) known_[key] = asked.answer;
    slot_->asked.clear();
  }
  ~WorkerDevice() override {
    // A handle the worker never opened has nothing to close.
    if (!posted_ && slot_->opener != nullptr) return;
    // Closed on the worker, after every call queued before; never waited for.
    auto job = std::make_shared<Job>();
    job->run = [slot = slot_] {
      slot->device.reset();
      return NO_ERROR;
    };
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(job);
    shared_->wake.notify_one();
  }
  WorkerDevice(const WorkerDevice&) = delete;
  WorkerDevice& operator=(const WorkerDevice&) = delete;

  APIRET Eject() override {
    shared_->holdsAudio = false;
    shared_->disc = DiscSummary{};  // the next disc is judged afresh
    return Command(
        nullptr, [](DriveDevice& d) { return d.Eject(); }, [] {});
  }
  APIRET Status(DriveStatus& s) override {
    return Query({DriveRequest::Status}, s, [](DriveDevice& d, DriveStatus& a) { return d.Status(a); });
  }
  APIRET SectorSize(std::uint16_t& b) override {
    return Query({DriveRequest::SectorSize}, b, [](DriveDevice& d, std::uint16_t& a) { return d.SectorSize(a); });
  }
  APIRET HeadLocation(std::uint32_t& f) override {
    return Query({DriveRequest::HeadLocation}, f, [](DriveDevice& d, std::uint32_t& a) { return d.HeadLocation(a); });
  }
  APIRET VolumeSize(std::uint32_t& s) override {
    return Query({DriveRequest::VolumeSize}, s, [](DriveDevice& d, std::uint32_t& a) { return d.VolumeSize(a); });
  }
  APIRET QueryChannels(ChannelControl& c) override {
    return Query({DriveRequest::QueryChannels}, c,
                 [](DriveDevice& d, ChannelControl& a) { return d.QueryChannels(a); });
  }
  APIRET DiscInfo(DiscSummary& s) override {
    const APIRET rc = Query({DriveRequest::DiscInfo}, s, [](DriveDevice& d, DiscSummary& a) { return d.DiscInfo(a); });
    // An audio disc: whatever the drive said before of why there was none
    // holds no more, nor a reason asked before this answer.
    const bool tracks = rc == NO_ERROR && s.firstTrack >= 1 && s.lastTrack >= s.firstTrack;
    const bool same = tracks && s.firstTrack == shared_->disc.firstTrack && s.lastTrack == shared_->disc.lastTrack &&
                      s.leadOut == shared_->disc.leadOut;
    if (!same) {
      shared_->disc = tracks ? s : DiscSummary{};
      shared_->dataTracks.reset();
      shared_->audioTracks.reset();
      shared_->dataOnly = false;
    }
    const bool audio = tracks && !shared_->dataOnly;
    if (audio && !same) {
      shared_->lastReason = std::string();
      shared_->lateReason = Late{};
    }
    shared_->holdsAudio = audio;
    return rc;
  }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& t) override {
    const APIRET rc = Query({DriveRequest::TrackInfo, track}, t,
                            [track](DriveDevice& d, TrackSummary& a) { return d.TrackInfo(track, a); });
    const DiscSummary& disc = shared_->disc;
    if (rc == NO_ERROR && disc.firstTrack >= 1 && track >= disc.firstTrack && track <= disc.lastTrack) {
      ((t.control & TRACK_CONTROL_DATA) != 0 ? shared_->dataTracks : shared_->audioTracks).set(track);
      const auto count = static_cast<std::size_t>(disc.lastTrack - disc.firstTrack + 1);
      if (shared_->audioTracks.none() && shared_->dataTracks.count() == count) {
        // Every track is data: a reason is to be asked for after all.
        shared_->dataOnly = true;
        shared_->holdsAudio = false;
      }
    }
    return rc;
  }
  APIRET SetChannels(const ChannelControl& c) override {
    return Command(
        nullptr, [c](DriveDevice& d) { return d.SetChannels(c); },
        [this, c] { Knows<ChannelControl>({DriveRequest::QueryChannels}) = c; });
  }
  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    return Command(
        &playCommands_, [from, to](DriveDevice& d) { return d.Play(from, to); },
        [this, from, to] {
          Knows<DriveStatus>({DriveRequest::Status}).playing = from < to;
          Knows<std::uint32_t>({DriveRequest::HeadLocation}) = from;
        });
  }
  APIRET Stop() override {
    return Command(
        &playCommands_, [](DriveDevice& d) { return d.Stop(); },
        [this] { Knows<DriveStatus>({DriveRequest::Status}).playing = false; });
  }
  APIRET Resume() override {
    return Command(
        &playCommands_, [](DriveDevice& d) { return d.Resume(); },
        [this] { Knows<DriveStatus>({DriveRequest::Status}).playing = true; });
  }

 private:
  // Carries out a command; `then` says what the drive will report once it
  // is done, for the queries answered before it is; `counter` counts the
  // commands accepted that change those answers.
  template <typename Call, typename Then>
  APIRET Command(std::uint64_t* counter, Call call, Then then) {
    auto job = std::make_shared<Job>();
    job->run = [slot = slot_, call] {
      DriveDevice* device = slot->Device();
      return device != nullptr ? call(*device) : ERROR_DRV_NOT_READY;
    };
    posted_ = true;
    switch (shared_->Post(job)) {
      case Posted::Done:
        if (job->rc == NO_ERROR) {
          if (counter != nullptr) ++*counter;
          then();
        }
        return job->rc;
      case Posted::Queued:
        if (counter != nullptr) ++*counter;
        then();
        return ERROR_DRV_NOT_READY;
      case Posted::Refused:
        break;
    }
    return ERROR_DRV_NOT_READY;
  }

  template <typename Answer, typename Call>
  APIRET Query(QueryKey kind, Answer& out, Call call) {
    auto late = late_.find(kind);
    if (late != late_.end()) {
      if (!shared_->Done(late->second.job)) return Known(kind, out);
      // Asked before a command the drive has carried out since: the answer
      // (a status, a head, an error of the drive's) is of the drive before
      // it, and would undo the command, ending a play just begun.
      if (late->second.commandsBefore != CommandsChanging(kind.request)) {
        late_.erase(late);
        return Known(kind, out);
      }
      const APIRET rc = late->second.job->rc;
      if (rc == NO_ERROR) {
        out = *std::static_pointer_cast<Answer>(late->second.answer);
        Knows<Answer>(kind) = out;
      }
      late_.erase(late);
      return rc;
    }
    auto answer = std::make_shared<Answer>(out);
    auto job = std::make_shared<Job>();
    job->run = [slot = slot_, answer, call] {
      DriveDevice* device = slot->Device();
      return device != nullptr ? call(*device, *answer) : ERROR_DRV_NOT_READY;
    };
    posted_ = true;
    switch (shared_->Post(job)) {
      case Posted::Done:
        if (job->rc == NO_ERROR) {
          out = *answer;
          Knows<Answer>(kind) = out;
        }
        return job->rc;
      case Posted::Queued:
        late_[kind] = Late{job, answer, CommandsChanging(kind.request)};
        return Known(kind, out);
      case Posted::Refused:
        break;
    }
    return Known(kind, out);
  }

  // What the drive last answered to a query of this kind (the disc's table
  // as the open read it, a status, a head), with the commands accepted
  // since applied to it. A slow drive's query is answered from it while the
  // drive is at work; a stuck drive's is not.
  template <typename Answer>
  APIRET Known(QueryKey kind, Answer& out) {
    const auto known = known_.find(kind);
    if (known == known_.end() || shared_->Stuck()) return ERROR_DRV_NOT_READY;
    out = *std::static_pointer_cast<Answer>(known->second);
    return NO_ERROR;
  }

  template <typename Answer>
  Answer& Knows(QueryKey kind) {
    std::shared_ptr<void>& known = known_[kind];
    // Its own copy: an answer asked ahead is shared with late_.
    known = known ? std::make_shared<Answer>(*std::static_pointer_cast<Answer>(known)) : std::make_shared<Answer>();
    return *std::static_pointer_cast<Answer>(known);
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Slot> slot_;
  // The play commands accepted (a play, a stop, a resume), which change
  // what a status or a head query answers. A channels query's late answer
  // still goes to the next one even after a channels command: the player
  // sets the channels it last read back, with its volume, so hearing the
  // drive's own channels (after a query that failed) sets them right again.
  std::uint64_t CommandsChanging(DriveRequest request) const {
    if (request == DriveRequest::Status || request == DriveRequest::HeadLocation) return playCommands_;
    return 0;
  }

  std::uint64_t playCommands_ = 0;
  bool posted_ = false;  // a call of this handle has gone to the worker
  std::map<QueryKey, Late> late_;
  std::map<QueryKey, std::shared_ptr<void>> known_;  // the player's thread only
};

}  // namespace

WorkerDrive::WorkerDrive(std::unique_ptr<Drive> inner, std::chrono::milliseconds bound,
                         std::chrono::milliseconds stuckAfter)
    : shared_(std::make_shared<Shared>()) {
  shared_->inner = std::move(inner);
  shared_->bound = bound;
  shared_->stuckAfter = stuckAfter;
  // The worker holds the shared part for as long as it runs, parked or not.
  worker_ = std::thread([shared = shared_] { Shared::Loop(shared); });
}

WorkerDrive::~WorkerDrive() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_one();
  // The calls already accepted (the stops before a quit) are carried out,
  // then the drive goes on the worker; a drive that has hung is left to it.
  // A call that has already run past the bound is held up in the device:
  // the end does not wait for it to come back.
  const bool held = shared_->running && std::chrono::steady_clock::now() - shared_->runningSince >= shared_->bound;
  const bool free = shared_->finished.wait_for(lock, held ? std::chrono::milliseconds(0) : kFreeBound,
                                               [&] { return shared_->destroying; });
  const bool ended = free && shared_->finished.wait_for(lock, kDestroyBound, [&] { return shared_->ended; });
  lock.unlock();
  if (ended)
    worker_.join();  // past the drive's end: only its return is left
  else
    worker_.detach();
}

APIRET WorkerDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  shared_->holdsAudio = false;  // a new look at the drive: its disc query says
  if (shared_->lateOpen) {
    if (!shared_->Done(shared_->lateOpen)) return ERROR_NOT_READY;
    const APIRET rc = shared_->lateOpen->rc;
    std::shared_ptr<Slot> slot = std::move(shared_->lateSlot);
    shared_->lateOpen.reset();
    if (rc != NO_ERROR) return rc;
    device = std::make_unique<WorkerDevice>(shared_, std::move(slot));
    return NO_ERROR;
  }
  auto slot = std::make_shared<Slot>();
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    std::erase_if(shared_->slots, [](const std::weak_ptr<Slot>& s) { return s.expired(); });
    shared_->slots.push_back(slot);
  }
  if (shared_->KnownEmpty()) {
    // No disc, as the drive knows without asking: the handle is opened on
    // the worker only if a call of it goes there, and its disc query is
    // answered now, as the open would have asked it ahead.
    slot->opener = shared_->inner.get();
    auto job = std::make_shared<Job>();
    job->done = true;
    slot->asked[QueryKey{DriveRequest::DiscInfo}] = Late{job, std::make_shared<DiscSummary>()};
    device = std::make_unique<WorkerDevice>(shared_, std::move(slot));
    return NO_ERROR;
  }
  auto job = std::make_shared<Job>();
  job->run = [inner = shared_->inner.get(), slot] { return OpenAndReadTable(*inner, *slot); };
  switch (shared_->Post(job)) {
    case Posted::Done:
      if (job->rc != NO_ERROR) return job->rc;
      device = std::make_unique<WorkerDevice>(shared_, std::move(slot));
      return NO_ERROR;
    case Posted::Queued:
      shared_->lateOpen = job;
      shared_->lateSlot = std::move(slot);
      return ERROR_NOT_READY;
    case Posted::Refused:
      break;
  }
  return ERROR_NOT_READY;
}

std::optional<DiscTitles> WorkerDrive::Titles() {
  auto answer = std::make_shared<std::optional<DiscTitles>>();
  auto job = std::make_shared<Job>();
  job->run = [inner = shared_->inner.get(), answer] {
    *answer = inner->Titles();
    return NO_ERROR;
  };
  if (shared_->Post(job) == Posted::Done) return *answer;
  return std::nullopt;
}

std::vector<std::string> WorkerDrive::DiscNotes() {
  auto answer = std::make_shared<std::vector<std::string>>();
  auto job = std::make_shared<Job>();
  job->run = [inner = shared_->inner.get(), answer] {
    *answer = inner->DiscNotes();
    return NO_ERROR;
  };
  if (shared_->Post(job) == Posted::Done) return *answer;
  return {};
}

std::string WorkerDrive::Reason() {
  if (shared_->holdsAudio) return {};
  Late& late = shared_->lateReason;
  if (late.job) {
    if (!shared_->Done(late.job)) return Waiting();
    std::string reason = *std::static_pointer_cast<std::string>(late.answer);
    late = Late{};
    shared_->lastReason = reason;
    return reason;
  }
  if (std::optional<std::string> known = shared_->KnownEmpty()) {
    shared_->lastReason = *known;
    return *known;
  }
  auto answer = std::make_shared<std::string>();
  auto job = std::make_shared<Job>();
  job->run = [inner = shared_->inner.get(), answer] {
    *answer = inner->Reason();
    return NO_ERROR;
  };
  // Asked for the next time: a drive's reason is a few calls of its own,
  // which the wait for a disc need not wait for.
  shared_->Queue(job);
  late = Late{job, answer};
  return Waiting();
}

std::string WorkerDrive::Waiting() {
  // A slow drive is still at work: what it said last still holds.
  if (shared_->Stuck()) return "the drive does not answer";
  return shared_->lastReason.value_or("waiting for the drive");
}

}  // namespace host
