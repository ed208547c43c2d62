// Title lookups in the background, through the sources in the order given
// (MusicBrainz, then CDDB): every source's cache first, then each source's
// server until one names the disc. The player's thread asks for a disc and
// later picks up the answer; it never waits. Two threads do the work: one
// reads the local caches, so that a disc named before is named at once even
// while the other is still waiting on a slow server for another disc.
// Each disc is looked up once a run; its answer is kept.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"
#include "host/titles/title_source.h"

namespace host {

class TitleLookups {
 public:
  // How long the end waits for the threads to finish their lookups.
  static constexpr std::chrono::milliseconds kEndBound{100};

  explicit TitleLookups(std::vector<std::unique_ptr<TitleSource>> sources);
  // No lookup starts any more; the threads are joined once the lookups
  // under way have ended, within kEndBound. A thread still in a lookup then
  // (a slow server) is parked: it ends by itself when the lookup does, with
  // its own reference to the state it writes into.
  ~TitleLookups();
  TitleLookups(const TitleLookups&) = delete;
  TitleLookups& operator=(const TitleLookups&) = delete;

  // Starts the disc's lookup, unless it was asked for before. Returns at once.
  void Request(const DiscKey& key);
  // The titles found, once the lookup has ended (empty when it found none);
  // nullopt while it runs, or when it was never asked for.
  std::optional<DiscTitles> Answer(const DiscKey& key) const;
  // Why lookups found nothing, one line each, in order.
  std::vector<std::string> Notes() const;
  // Lookups that went to the servers (tests count them).
  int ServerLookups() const;
  // Waits until every lookup asked for has ended, or the time is up; true
  // when they have. For tests and the end of a run.
  bool WaitIdle(std::chrono::milliseconds limit) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread cacheReader_;
  std::thread serverAsker_;
};

}  // namespace host
