// Figures for digital playback, driving the sound engine directly on the
// demo disc or a disc image: CPU while playing, head position against what
// the sink has taken, time from a play to its first sample at the sink,
// peak memory.
//   audio_bench SETTING SECONDS [IMAGE]    e.g. audio_bench wav:/tmp/x.wav 10 album.cue
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "host/audio/audio_engine.h"
#include "host/audio/audio_setting.h"
#include "host/audio/demo_source.h"
#include "host/audio/image_source.h"
#include "host/audio/sink_choice.h"
#include "host/image/disc_image.h"

namespace {

using namespace host::audio;
using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> firstWriteUs{-1};    // the first write since the last drop
std::atomic<std::int64_t> firstHeardUs{-1};    // when the sink first said some of it was heard
std::atomic<std::uint64_t> writtenSamples{0};  // accepted since the last drop

std::int64_t NowUs() { return SteadyClock().NowUs(); }

// Passes everything on and notes when a fresh range first reaches the sink.
// Right after a drop the engine writes the fall from where it cut (at most
// a ramp's samples of the old range): that is not the new range's first.
class Timed : public AudioSink {
 public:
  Timed(std::unique_ptr<AudioSink> inner, std::size_t rampSamples)
      : inner_(std::move(inner)), rampSamples_(rampSamples) {}
  SinkWrite Write(const std::int16_t* pcm, std::size_t n) override {
    const SinkWrite w = inner_->Write(pcm, n);
    const bool fall = std::exchange(afterDrop_, false) && n <= rampSamples_;
    if (fall) return w;
    if (w.accepted > 0 && fresh_) {
      fresh_ = false;
      armed_ = true;
      firstWriteUs = NowUs();
    }
    writtenSamples += w.accepted;
    return w;
  }
  // The engine asks after every write and, until the head moves, every few
  // milliseconds: the first answer that holds less than the range's samples
  // written says its first sample has been played (the fall before it was
  // heard first).
  long Delay() override {
    const long delay = inner_->Delay();
    if (armed_ && delay >= 0 && writtenSamples.load() > static_cast<std::uint64_t>(delay)) {
      armed_ = false;
      firstHeardUs = NowUs();
    }
    return delay;
  }
  std::int64_t UsUntilRoom() override { return inner_->UsUntilRoom(); }
  void Cork() override { inner_->Cork(); }
  void Drop() override {
    inner_->Drop();
    fresh_ = true;
    afterDrop_ = true;
    armed_ = false;
    writtenSamples = 0;
  }
  void Start() override { inner_->Start(); }
  std::string Name() const override { return inner_->Name(); }

 private:
  std::unique_ptr<AudioSink> inner_;
  std::size_t rampSamples_;
  bool fresh_ = true;
  bool afterDrop_ = false;
  bool armed_ = false;  // written since the drop, not yet said to be heard
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audio_bench SETTING SECONDS [IMAGE]\n");
    return 2;
  }
  std::string error;
  const std::optional<AudioSetting> setting = ParseAudioSetting(argv[1], error);
  if (!setting) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  std::string label = std::string(argv[1]).substr(0, std::string(argv[1]).find(':'));
  host::DiscToc toc;
  std::shared_ptr<AudioSource> source;
  if (argc >= 4) {
    std::optional<host::DiscImage> image = host::ReadDiscImage(argv[3], error);
    if (!image) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    toc = image->toc;
    source = std::make_shared<ImageSource>(std::move(image->layout));
    label += " image";
  } else {
    toc = host::DemoDisc();
    source = std::make_shared<DemoSource>(toc);
    label += " demo";
  }
  const char* name = label.c_str();
  // A file or silence is taken at 44.1 kHz from its first sample on: what
  // has been heard is known exactly. A server's sink is only known through
  // the latency it reports, so there the head is held against the clock.
  const bool paced = setting->kind == AudioSetting::Kind::Wav || setting->kind == AudioSetting::Kind::Silent;
  SinkOpener open = OpenerFor(*setting);
  AudioEngine::Options options;
  const std::size_t ramp = options.params.rampSamples;
  options.openSink = [open, ramp](std::string& e) -> std::unique_ptr<AudioSink> {
    std::unique_ptr<AudioSink> s = open(e);
    return s ? std::make_unique<Timed>(std::move(s), ramp) : nullptr;
  };
  AudioEngine engine(options);
  engine.SetSource(source);

  // Play to first sample at the sink, as a track key starts each track:
  // handed to it, and heard as the sink itself tells (a file or silence
  // exactly; a server by the latency it reports). A play not heard within
  // 3 s counts as 3 s.
  std::vector<double> startMs, heardMs;
  for (int i = 0; i < 9; ++i) {
    const std::size_t track = static_cast<std::size_t>(i) % toc.tracks.size();
    const std::uint32_t at = toc.tracks[track].start;
    const std::uint32_t end = track + 1 < toc.tracks.size() ? toc.tracks[track + 1].start : toc.leadOut;
    firstWriteUs = -1;
    firstHeardUs = -1;
    const std::int64_t t0 = NowUs();
    engine.Play(at, end);
    while (firstWriteUs < 0 && NowUs() - t0 < 2000000) std::this_thread::sleep_for(std::chrono::microseconds(200));
    startMs.push_back((firstWriteUs - t0) / 1000.0);
    while ((firstHeardUs < 0 || firstHeardUs < firstWriteUs) && NowUs() - t0 < 3000000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    heardMs.push_back(firstHeardUs >= firstWriteUs && firstWriteUs >= 0 ? (firstHeardUs - t0) / 1000.0 : 3000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The first play opens the sink too; the others find it open.
  const double openingMs = startMs.front();
  const double openingHeardMs = heardMs.front();
  startMs.erase(startMs.begin());
  heardMs.erase(heardMs.begin());
  std::sort(startMs.begin(), startMs.end());
  std::sort(heardMs.begin(), heardMs.end());

  // Steady play: CPU, and the head against what the sink has taken (or the
  // clock) once it moves.
  const std::uint32_t rangeStart = toc.tracks[0].start;
  firstWriteUs = -1;
  engine.Play(rangeStart, toc.leadOut);
  std::uint32_t first = engine.HeardFrame();
  auto moved = Clock::now();
  while (engine.HeardFrame() == first && Clock::now() - moved < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  moved = Clock::now();
  first = engine.HeardFrame();
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  double worst = 0, sum = 0;
  int queries = 0;
  while (Clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(97));
    const std::uint32_t head = engine.HeardFrame();
    double expected;
    if (paced) {
      const double taken = (NowUs() - firstWriteUs.load()) * 44100.0 / 1e6;
      expected = rangeStart + std::min(taken, static_cast<double>(writtenSamples.load())) / 588.0;
    } else {
      expected = first + std::chrono::duration<double>(Clock::now() - moved).count() * 75.0;
    }
    worst = std::max(worst, std::abs(head - expected));
    sum += std::abs(head - expected);
    ++queries;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  engine.Stop();
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // The demo disc makes a track's bars as they are first read: a one-off
  // cost the window holds, since play starts at track 1 afresh.
  std::printf("audio %-12s engine CPU while playing: %.2f %% of a core%s\n", name, 100 * cpu / elapsed,
              argc >= 4 ? "" : " (the track's bars made within it, once)");
  std::printf("audio %-12s head against %s: mean %.2f, worst %.2f frames over %d queries\n", name,
              paced ? "the frames the sink took" : "the clock since it moved", sum / std::max(queries, 1), worst,
              queries);
  std::printf(
      "audio %-12s play to first sample at the sink: median %.1f ms, worst %.1f ms (goal <= 50); %.1f ms "
      "for the first play, which opens the sink\n",
      name, startMs[startMs.size() / 2], startMs.back(), openingMs);
  // A file's or silence's clock is exact; a server's is its own account:
  // its latency report, the sink's latency within it, as fresh as its
  // last timing update.
  const bool met = std::max(heardMs.back(), openingHeardMs) <= 150;
  std::printf(
      "audio %-12s start to first frame heard%s: median %.1f ms, worst %.1f ms; %.1f ms for the first play, which "
      "opens the sink (goal <= 150: %s)\n",
      name, paced ? "" : " by the server's report", heardMs[heardMs.size() / 2], heardMs.back(), openingHeardMs,
      met ? "met" : "missed");
  std::printf("audio %-12s engine peak memory: %.1f MiB (goal <= 16)\n", name, u.ru_maxrss / 1024.0);
  for (const std::string& note : engine.notes().Take()) std::printf("audio %-12s note: %s\n", name, note.c_str());
  return 0;
}
