#include "host/titles/title_lookups.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace host {

struct TitleLookups::State {
  explicit State(std::vector<std::unique_ptr<TitleSource>> s) : sources(std::move(s)) {}
  const std::vector<std::unique_ptr<TitleSource>> sources;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<DiscKey, std::optional<DiscTitles>> answers;  // nullopt while under way
  std::deque<DiscKey> forCache;
  std::deque<DiscKey> forServer;
  std::vector<std::string> notes;
  int serverLookups = 0;
  int working = 0;  // threads inside a lookup
  int exited = 0;   // threads past their last lookup, about to return
  bool stop = false;

  void Finish(const DiscKey& key, DiscTitles titles, std::vector<std::string> said) {
    const std::lock_guard<std::mutex> lock(mutex);
    answers[key] = std::move(titles);
    for (std::string& note : said) {
      if (!note.empty()) notes.push_back(std::move(note));
    }
  }
  bool AnyServer() const {
    for (const auto& source : sources) {
      if (source->AsksServer()) return true;
    }
    return false;
  }
  // Takes the next key from the queue, or false once told to stop.
  bool Next(std::deque<DiscKey>& queue, DiscKey& key) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stop || !queue.empty(); });
    if (stop) return false;
    key = std::move(queue.front());
    queue.pop_front();
    ++working;
    return true;
  }
  void Done() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      --working;
    }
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

void ReadCache(const std::shared_ptr<TitleLookups::State>& state) {
  DiscKey key;
  while (state->Next(state->forCache, key)) {
    DiscTitles titles;
    for (const auto& source : state->sources) {
      titles = source->FromCache(key).titles;
      if (!titles.Empty()) break;
    }
    if (!titles.Empty() || !state->AnyServer()) {
      state->Finish(key, std::move(titles), {});
    } else {
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->forServer.push_back(key);
    }
    state->Done();
  }
  state->Exited();
}

void AskServer(const std::shared_ptr<TitleLookups::State>& state) {
  DiscKey key;
  while (state->Next(state->forServer, key)) {
    {
      const std::lock_guard<std::mutex> lock(state->mutex);
      ++state->serverLookups;
    }
    // The next source only when the one before has no entry (or failed);
    // their notes only when none named the disc.
    DiscTitles titles;
    std::vector<std::string> notes;
    for (const auto& source : state->sources) {
      if (!source->AsksServer()) continue;
      TitleAnswer found = source->FromServer(key);
      if (!found.titles.Empty()) {
        titles = std::move(found.titles);
        notes.clear();
        break;
      }
      notes.push_back(std::move(found.note));
    }
    state->Finish(key, std::move(titles), std::move(notes));
    state->Done();
  }
  state->Exited();
}

}  // namespace

TitleLookups::TitleLookups(std::vector<std::unique_ptr<TitleSource>> sources)
    : state_(std::make_shared<State>(std::move(sources))),
      cacheReader_(ReadCache, state_),
      serverAsker_(AskServer, state_) {}

TitleLookups::~TitleLookups() {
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
    cacheReader_.join();
    serverAsker_.join();
  } else {
    cacheReader_.detach();
    serverAsker_.detach();
  }
}

void TitleLookups::Request(const DiscKey& key) {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->answers.emplace(key, std::nullopt).second) return;
    state_->forCache.push_back(key);
  }
  state_->changed.notify_all();
}

std::optional<DiscTitles> TitleLookups::Answer(const DiscKey& key) const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  const auto found = state_->answers.find(key);
  return found == state_->answers.end() ? std::nullopt : found->second;
}

std::vector<std::string> TitleLookups::Notes() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->notes;
}

int TitleLookups::ServerLookups() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->serverLookups;
}

bool TitleLookups::WaitIdle(std::chrono::milliseconds limit) const {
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
