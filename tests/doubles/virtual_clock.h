// A clock that only moves when the program sleeps (or a test moves it), with
// events that happen when their time comes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "os2/backends.h"

class VirtualClock : public os2::ClockBackend {
 public:
  std::uint64_t NowMs() override { return now_; }
  void Sleep(ULONG ms) override {
    if (onSleep_) onSleep_();
    ++sleeps_;
    sleptMs_ += ms;
    AdvanceTo(now_ + ms);
  }
  void AdvanceTo(std::uint64_t t);
  void At(std::uint64_t t, std::function<void()> event) { events_.emplace(t, std::move(event)); }
  // Called at the start of each sleep (the keyboard takes what other
  // threads left for the program then).
  void OnSleep(std::function<void()> hook) { onSleep_ = std::move(hook); }

  std::uint64_t sleeps() const { return sleeps_; }
  std::uint64_t sleptMs() const { return sleptMs_; }

 private:
  std::uint64_t now_ = 0;
  std::uint64_t sleeps_ = 0;
  std::uint64_t sleptMs_ = 0;
  std::multimap<std::uint64_t, std::function<void()>> events_;
  std::function<void()> onSleep_;
};
