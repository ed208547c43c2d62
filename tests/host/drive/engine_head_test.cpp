// The engine's head in real time, through the silent sink: the shared rule
// with what a listener hears.
#include "host/drive/engine_head.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/host/drive/play_head_rule.h"

namespace {

// Every frame reads at once, as silence.
class QuietSource : public host::audio::AudioSource {
 public:
  void Read(std::uint32_t /*frame*/, std::uint32_t count, std::int16_t* pcm, bool* ok) override {
    std::fill_n(pcm, std::size_t{count} * 1176, std::int16_t{0});
    std::fill_n(ok, count, true);
  }
};

struct EngineRig {
  // What the sink holds and the waits overrun by on a busy machine.
  static constexpr std::uint32_t kSlack = 30;
  std::unique_ptr<host::PlayHead> Make() {
    auto head = std::make_unique<host::EngineHead>(host::audio::AudioEngine::Options{});
    head->DiscChanged(std::make_shared<QuietSource>());
    return head;
  }
  void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Engine, PlayHeadRule, EngineRig);

}  // namespace
