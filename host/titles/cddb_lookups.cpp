/*
 * Runs disc lookups on two threads that share one State under one mutex. A requested key enters
 * the answers without a value and goes into the cache queue; the cache thread either finishes it
 * or hands it to the server queue, where the other thread finishes it. One condition variable
 * carries every change, to the workers as well as to WaitIdle and the destructor, so each waiter
 * tests its own condition again when woken.
 */
#include "host/titles/cddb_lookups.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace host {

struct CddbLookups::State {
  State(CddbOptions o, MusicBrainzOptions m) : options(std::move(o)), musicbrainz(std::move(m)) {}
  const CddbOptions options;
  const MusicBrainzOptions musicbrainz;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // A key that is absent was never asked for; a key whose value is an empty DiscTitles was looked
  // up and nothing was found.
  std::map<DiscKey, std::optional<DiscTitles>> answers;  // nullopt while under way
  std::deque<DiscKey> forCache;
  std::deque<DiscKey> forServer;
  std::vector<std::string> notes;
  int serverLookups = 0;
  int working = 0;  // threads inside a lookup
  int exited = 0;   // threads past their last lookup, about to return
  bool stop = false;

  // Takes the mutex itself, so the caller must not hold it. It wakes nobody: the Done that follows
  // does.
  void Finish(const DiscKey& key, DiscTitles titles, std::vector<std::string> said) {
    const std::lock_guard<std::mutex> lock(mutex);
    answers[key] = std::move(titles);
    for (std::string& note : said) {
      if (!note.empty()) notes.push_back(std::move(note));
    }
  }
  bool AnyServer() const { return options.setting.kind != CddbSetting::Kind::kOff || !musicbrainz.setting.off; }
  // Takes the next key from the queue, or false once told to stop.
  bool Next(std::deque<DiscKey>& queue, DiscKey& key) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stop || !queue.empty(); });
    // Stop wins over a filled queue, so keys still waiting at the end are dropped.
    if (stop) return false;
    key = std::move(queue.front());
    queue.pop_front();
    // Counted under the same lock as the removal from the queue; otherwise WaitIdle could find the
    // queue empty and nobody working while a key is in hand.
    ++working;
    return true;
  }
  void Done() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      --working;
    }
    // One waiter would not be enough: a single wake-up could go to a thread whose condition has
    // not changed.
    changed.notify_all();
  }
  void Exited() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++exited;
    }
    changed.notify_all();
  }
};

namespace {

void ReadCache(const std::shared_ptr<CddbLookups::State>& state) {
  DiscKey key;
  while (state->Next(state->forCache, key)) {
    DiscTitles titles = LookUpMusicBrainzCache(key, state->musicbrainz.cacheDir).titles;
    if (titles.Empty()) titles = LookUpInCache(key, state->options.cacheDir).titles;
    // With no server to ask, an empty result is final and is stored, or the key would stay under
    // way for good.
    if (!titles.Empty() || !state->AnyServer()) {
      state->Finish(key, std::move(titles), {});
    } else {
      const std::lock_guard<std::mutex> lock(state->mutex);
      // Queued before Done lowers the working count, so the key is visible to WaitIdle at each
      // moment. The server thread is woken by that Done, not here.
      state->forServer.push_back(key);
    }
    state->Done();
  }
  state->Exited();
}

void AskServer(const std::shared_ptr<CddbLookups::State>& state) {
  DiscKey key;
  while (state->Next(state->forServer, key)) {
    {
      const std::lock_guard<std::mutex> lock(state->mutex);
      // Counts discs rather than requests: one that goes to both services adds one.
      ++state->serverLookups;
    }
    // MusicBrainz first; CDDB when it has no release (or failed).
    MusicBrainzAnswer found = LookUpMusicBrainzServer(key, state->musicbrainz);
    if (!found.titles.Empty()) {
      state->Finish(key, std::move(found.titles), {});
    } else {
      CddbAnswer cddb = LookUpOnServer(key, state->options);
      // The note from MusicBrainz is kept even when CDDB then finds the titles.
      state->Finish(key, std::move(cddb.titles), {std::move(found.note), std::move(cddb.note)});
    }
    state->Done();
  }
  state->Exited();
}

}  // namespace

// The state has to exist before the threads start, which holds because it is declared first. Each
// thread gets its own copy of the shared pointer, and that keeps the state alive if the threads
// are detached.
CddbLookups::CddbLookups(CddbOptions options, MusicBrainzOptions musicbrainz)
    : state_(std::make_shared<State>(std::move(options), std::move(musicbrainz))),
      cacheReader_(ReadCache, state_),
      serverAsker_(AskServer, state_) {}

CddbLookups::~CddbLookups() {
  bool bothExited = false;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stop = true;
    state_->changed.notify_all();
    // A lookup under way can take as long as the server's time limit: the
    // program does not wait for it at its end.
    bothExited = state_->changed.wait_for(lock, kEndBound, [&] { return state_->exited == 2; });
  }
  // Past their last lookup, the threads only have their return left; one
  // still inside a lookup is parked, and shares the state with the rest.
  if (bothExited) {
    // A std::thread destroyed while joinable ends the program, so both branches have to release
    // both threads.
    cacheReader_.join();
    serverAsker_.join();
  } else {
    cacheReader_.detach();
    serverAsker_.detach();
  }
}

void CddbLookups::Request(const DiscKey& key) {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    // A key already present, answered or not, is left as it is, so a repeated request queues
    // nothing.
    if (!state_->answers.emplace(key, std::nullopt).second) return;
    state_->forCache.push_back(key);
  }
  state_->changed.notify_all();
}

std::optional<DiscTitles> CddbLookups::Answer(const DiscKey& key) const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  const auto found = state_->answers.find(key);
  return found == state_->answers.end() ? std::nullopt : found->second;
}

std::vector<std::string> CddbLookups::Notes() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->notes;
}

int CddbLookups::ServerLookups() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->serverLookups;
}

bool CddbLookups::WaitIdle(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] {
    if (state_->working > 0 || !state_->forCache.empty() || !state_->forServer.empty()) return false;
    for (const auto& [key, answer] : state_->answers) {
      if (!answer) return false;
    }
    return true;
  });
}

}  // namespace host
