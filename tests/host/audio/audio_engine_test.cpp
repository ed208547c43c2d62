// The engine with its two real threads, on the real clock: short ranges into
// a WAV file, and commands that must not wait for a read that hangs.
#include "host/audio/audio_engine.h"

#include <sndfile.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <thread>

#include "host/audio/wav_sink.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

using Clock = std::chrono::steady_clock;

// A source whose reads from a given frame on block until released.
class GateSource : public AudioSource {
 public:
  explicit GateSource(std::uint32_t blockFrom) : blockFrom_(blockFrom) {}
  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override {
    if (frame + count > blockFrom_) {
      std::unique_lock lock(mutex_);
      blocked_ = true;
      wake_.notify_all();
      wake_.wait(lock, [&] { return open_; });
      blocked_ = false;
      returned_ = true;
      wake_.notify_all();
    }
    inner_.Read(frame, count, pcm, ok);
  }
  bool WaitBlocked() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::seconds(5), [&] { return blocked_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }
  bool WaitReturned() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::seconds(5), [&] { return returned_; });
  }

 private:
  std::uint32_t blockFrom_;
  PositionSource inner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool blocked_ = false, open_ = false, returned_ = false;
};

std::vector<std::uint64_t> WavPositions(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_short(f, pcm.data(), info.frames);
  sf_close(f);
  std::vector<std::uint64_t> p(pcm.size() / 2);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = DecodePosition(pcm[2 * i], pcm[2 * i + 1]);
  return p;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

AudioEngine::Options WavOptions(const std::string& path) {
  AudioEngine::Options options;
  options.openSink = [path](std::string& error) -> std::unique_ptr<AudioSink> {
    return WavSink::Open(path, SteadyClock(), error);
  };
  options.params.rampSamples = 0;  // the samples read back as positions; ramps are the core's tests'
  return options;
}

TEST(AudioEngine, PlaysPausesAndResumesIntoAWavFileSampleExact) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-engine_test.wav";
  {
    AudioEngine engine(WavOptions(path));
    engine.SetSource(std::make_shared<PositionSource>());
    engine.Play(150, 165);  // 200 ms
    EXPECT_TRUE(engine.Active());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    engine.Pause();
    EXPECT_TRUE(engine.Paused());
    EXPECT_FALSE(engine.Active());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(engine.Resume());
    ASSERT_TRUE(WaitFor([&] { return !engine.Active(); }, 3000));
    EXPECT_EQ(engine.HeardFrame(), 165u);
    engine.Play(1000, 1004);  // a range shorter than the sink's buffer
    ASSERT_TRUE(WaitFor([&] { return !engine.Active(); }, 3000));
    EXPECT_TRUE(engine.notes().Peek().empty());
  }
  const std::vector<std::uint64_t> p = WavPositions(path);
  ASSERT_EQ(p.size(), (15 + 4) * 588u);
  for (std::size_t i = 0; i < 15 * 588u; ++i) ASSERT_EQ(p[i], 150 * 588u + i) << i;
  for (std::size_t i = 0; i < 4 * 588u; ++i) ASSERT_EQ(p[15 * 588 + i], 1000 * 588u + i) << i;
  std::remove(path.c_str());
}

// A play that ends by itself is told once, as it ends; plays a command
// ended or replaced are not.
TEST(AudioEngine, APlayThatEndsByItselfIsToldOnce) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-engine_ended_test.wav";
  std::atomic<int> told{0};
  std::atomic<bool> activeWhenTold{true};
  {
    AudioEngine::Options options = WavOptions(path);
    AudioEngine* self = nullptr;
    options.onEnded = [&] {
      ++told;
      activeWhenTold = self->Active();
    };
    AudioEngine engine(options);
    self = &engine;
    engine.SetSource(std::make_shared<PositionSource>());
    engine.Play(150, 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine.Play(1000, 1600);  // replaces the first
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine.Stop();
    engine.Play(2000, 2008);  // about 100 ms, played to its end
    ASSERT_TRUE(WaitFor([&] { return told.load() > 0; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(told.load(), 1);
    EXPECT_FALSE(activeWhenTold.load()) << "told once the play has ended";
  }
  std::remove(path.c_str());
}

// With its real threads, as the player drives it: each track's play as the
// one before is told ended (from another thread, a moment later), through a
// WAV file: the album runs straight through its track changes, each told
// once as its last sample is heard, and nothing is lost or played twice.
TEST(AudioEngine, AnAlbumPlaysStraightThroughItsTrackChanges) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-engine_through_test.wav";
  const std::vector<FrameRange> tracks = {{150, 165}, {165, 166}, {166, 180}, {180, 195}};  // 200, 13, 190, 200 ms
  std::mutex mutex;
  std::condition_variable wake;
  int told = 0;
  {
    AudioEngine::Options options = WavOptions(path);
    options.onEnded = [&] {
      std::lock_guard lock(mutex);
      ++told;
      wake.notify_all();
    };
    AudioEngine engine(options);
    engine.SetSource(std::make_shared<PositionSource>());
    engine.SetTracks(tracks);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      engine.Play(tracks[t].start, tracks[t].end);
      std::unique_lock lock(mutex);
      ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(3), [&] { return told > static_cast<int>(t); })) << t;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the player's turn
      if (t + 1 < tracks.size()) {
        // Told ended as its last frame was heard, while the next runs on.
        EXPECT_FALSE(engine.Active()) << t;
        EXPECT_GE(engine.HeardFrame(), tracks[t].end) << t;
      }
    }
    ASSERT_TRUE(WaitFor([&] { return !engine.Active(); }, 3000));
  }
  const std::vector<std::uint64_t> p = WavPositions(path);
  ASSERT_EQ(p.size(), (195 - 150) * 588u);
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], 150 * 588u + i) << i;
  std::remove(path.c_str());
}

TEST(AudioEngine, CommandsDoNotWaitForAHungRead) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-engine_hung.wav";
  auto source = std::make_shared<GateSource>(200);
  std::weak_ptr<GateSource> watch = source;
  {
    AudioEngine engine(WavOptions(path));
    engine.SetSource(source);
    engine.Play(150, 400);
    ASSERT_TRUE(source->WaitBlocked());
    const auto t0 = Clock::now();
    engine.Play(300, 400);  // a seek: its read must wait behind the hung one
    engine.Pause();
    engine.Resume();
    engine.Stop();
    engine.SetSource(nullptr);  // eject
    EXPECT_TRUE(engine.Active() == false);
    source.reset();
    EXPECT_FALSE(watch.expired()) << "the hung read still holds its source";
    // The read never returns before the test lets it: any wait would be for ever.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1)) << "commands return at once";
  }
  // The destructor above returned although the read never did.
  std::shared_ptr<GateSource> again = watch.lock();
  ASSERT_NE(again, nullptr);
  again->Open();
  ASSERT_TRUE(again->WaitReturned());
  again.reset();
  EXPECT_TRUE(WaitFor([&] { return watch.expired(); }, 2000)) << "released once the read came back";
  // Nothing after the eject reached the file: only what played before it
  // (on a slow machine the sink may not even have opened by then).
  if (std::ifstream(path).good()) {
    for (std::uint64_t at : WavPositions(path)) ASSERT_LT(at, 200 * 588u);
  }
  std::remove(path.c_str());
}

// A sink that says when it has been closed.
class WatchedSink : public FakeSink {
 public:
  explicit WatchedSink(std::atomic<bool>& closed)
      : FakeSink(SteadyClock(), std::make_shared<Recording>(), Knobs{}), closed_(closed) {}
  ~WatchedSink() override { closed_ = true; }

 private:
  std::atomic<bool>& closed_;
};

TEST(AudioEngine, QuitReturnsWhileAReadHangsAndClosesTheSink) {
  auto source = std::make_shared<GateSource>(150);
  std::weak_ptr<GateSource> watch = source;
  std::atomic<bool> opened{false};
  std::atomic<bool> closed{false};
  Clock::duration quit{};
  {
    AudioEngine::Options options;
    options.openSink = [&](std::string&) -> std::unique_ptr<AudioSink> {
      opened = true;
      return std::make_unique<WatchedSink>(closed);
    };
    auto engine = std::make_unique<AudioEngine>(options);
    engine->SetSource(source);
    source.reset();
    engine->Play(150, 400);
    ASSERT_TRUE(watch.lock()->WaitBlocked());
    ASSERT_TRUE(WaitFor([&] { return opened.load(); }, 2000));
    const auto t0 = Clock::now();
    engine.reset();
    quit = Clock::now() - t0;
  }
  EXPECT_LT(quit, std::chrono::seconds(1)) << "quit did not wait for the hung read";
  EXPECT_TRUE(closed) << "the sink is left open behind the hung read";
  std::shared_ptr<GateSource> s = watch.lock();
  ASSERT_NE(s, nullptr);
  s->Open();
  ASSERT_TRUE(s->WaitReturned());
  s.reset();
  EXPECT_TRUE(WaitFor([&] { return watch.expired(); }, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader's last steps
}

TEST(AudioEngine, ASinkThatWillNotOpenLeavesANote) {
  AudioEngine::Options options;
  options.openSink = [](std::string& error) -> std::unique_ptr<AudioSink> {
    error = "ALSA default: No such file or directory";
    return nullptr;
  };
  AudioEngine engine(options);
  engine.SetSource(std::make_shared<PositionSource>());
  engine.Play(150, 158);
  ASSERT_TRUE(WaitFor([&] { return !engine.Active(); }, 3000));
  const std::vector<std::string> notes = engine.notes().Take();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "no sound output (ALSA default: No such file or directory); playing silently");
}

}  // namespace
}  // namespace audio_test
