// Figures for digital playback, driving the sound engine directly on the
// demo disc: CPU while playing, head position against the clock, time from
// a play to its first sample at the sink, peak memory.
//   audio_bench SETTING SECONDS     e.g. audio_bench wav:/tmp/x.wav 10
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "host/audio/audio_engine.h"
#include "host/audio/audio_setting.h"
#include "host/audio/demo_source.h"
#include "host/audio/sink_choice.h"

namespace {

using namespace host::audio;
using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> firstWriteUs{-1};  // the first write since the last drop

std::int64_t NowUs() { return SteadyClock().NowUs(); }

// Passes everything on and notes when a fresh range first reaches the sink.
class Timed : public AudioSink {
 public:
  explicit Timed(std::unique_ptr<AudioSink> inner) : inner_(std::move(inner)) {}
  SinkWrite Write(const std::int16_t* pcm, std::size_t n) override {
    const SinkWrite w = inner_->Write(pcm, n);
    if (w.accepted > 0 && fresh_) {
      fresh_ = false;
      firstWriteUs = NowUs();
    }
    return w;
  }
  long Delay() override { return inner_->Delay(); }
  void WaitForRoom(int ms) override { inner_->WaitForRoom(ms); }
  void Drop() override {
    inner_->Drop();
    fresh_ = true;
  }
  void Start() override { inner_->Start(); }
  std::string Name() const override { return inner_->Name(); }

 private:
  std::unique_ptr<AudioSink> inner_;
  bool fresh_ = true;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audio_bench SETTING SECONDS\n");
    return 2;
  }
  std::string error;
  const std::optional<AudioSetting> setting = ParseAudioSetting(argv[1], error);
  if (!setting) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  const std::string label = std::string(argv[1]).substr(0, std::string(argv[1]).find(':'));
  const char* name = label.c_str();
  SinkOpener open = OpenerFor(*setting);
  AudioEngine::Options options;
  options.openSink = [open](std::string& e) -> std::unique_ptr<AudioSink> {
    std::unique_ptr<AudioSink> s = open(e);
    return s ? std::make_unique<Timed>(std::move(s)) : nullptr;
  };
  const host::DiscToc toc = host::DemoDisc();
  AudioEngine engine(options);
  engine.SetSource(std::make_shared<DemoSource>(toc));

  // Play to first sample at the sink, over a few plays and seeks.
  std::vector<double> startMs;
  for (int i = 0; i < 8; ++i) {
    firstWriteUs = -1;
    const std::int64_t t0 = NowUs();
    const std::uint32_t at = toc.tracks[static_cast<std::size_t>(i)].start + 75 * 20;
    engine.Play(at, at + 75 * 30);
    while (firstWriteUs < 0 && NowUs() - t0 < 2000000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    startMs.push_back((firstWriteUs - t0) / 1000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::sort(startMs.begin(), startMs.end());

  // Steady play: CPU, and the head against the clock once it moves.
  engine.Play(toc.tracks[0].start, toc.tracks[1].start);
  std::uint32_t first = engine.HeardFrame();
  auto moved = Clock::now();
  while (engine.HeardFrame() == first && Clock::now() - moved < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  moved = Clock::now();
  first = engine.HeardFrame();
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  double worst = 0;
  while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double expected = first + std::chrono::duration<double>(Clock::now() - moved).count() * 75.0;
    worst = std::max(worst, std::abs(engine.HeardFrame() - expected));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  engine.Stop();
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("audio %-8s CPU while playing: %.2f %% of a core\n", name, 100 * cpu / elapsed);
  std::printf("audio %-8s head against the clock: worst %.1f frames\n", name, worst);
  std::printf("audio %-8s play to first sample at the sink: median %.1f ms, worst %.1f ms (goal <= 50)\n", name,
              startMs[startMs.size() / 2], startMs.back());
  std::printf("audio %-8s peak memory: %.1f MiB (goal <= 16)\n", name, u.ru_maxrss / 1024.0);
  for (const std::string& note : engine.notes().Take()) std::printf("audio %-8s note: %s\n", name, note.c_str());
  return 0;
}
