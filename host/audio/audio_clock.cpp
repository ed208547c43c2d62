#include "host/audio/audio_clock.h"

#include <chrono>
#include <thread>

namespace host::audio {
namespace {

class Steady : public AudioClock {
 public:
  std::int64_t NowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepUs(std::int64_t us) override {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
};

}  // namespace

AudioClock& SteadyClock() {
  // Never destroyed: an engine thread left to finish a hung read may still
  // use it while the program exits.
  static Steady* const clock = new Steady;
  return *clock;
}

}  // namespace host::audio
