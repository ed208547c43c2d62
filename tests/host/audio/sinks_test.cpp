// The WAV file sink on a virtual clock, the ALSA sink against ALSA's null
// device (no sound card needed), and ALSA's messages kept off the terminal.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/audio/alsa_sink.h"
#include "host/audio/wav_sink.h"
#include "tests/host/audio/engine_harness.h"

namespace audio_test {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The position sample `i` of a WAV file's data says.
std::uint64_t PositionInFile(const std::vector<std::uint8_t>& b, std::uint64_t i) {
  const auto at = static_cast<std::size_t>(44 + 4 * i);
  return DecodePosition(static_cast<std::int16_t>(b[at] | b[at + 1] << 8),
                        static_cast<std::int16_t>(b[at + 2] | b[at + 3] << 8));
}

// The header says what the file holds, and libsndfile agrees.
void ExpectWav(const std::string& path, std::uint64_t samples) {
  const std::vector<std::uint8_t> b = FileBytes(path);
  ASSERT_EQ(b.size(), 44 + 4 * samples);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(b, 4), 36 + 4 * samples);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 40), 4 * samples);
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(samples));
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  sf_close(f);
}

std::vector<std::int16_t> Positions(std::uint64_t from, std::size_t samples) {
  std::vector<std::int16_t> pcm(2 * samples);
  for (std::size_t i = 0; i < samples; ++i) {
    pcm[2 * i] = PositionLeft(from + i);
    pcm[2 * i + 1] = PositionRight(from + i);
  }
  return pcm;
}

// Plays pcm into the sink for ms milliseconds of the clock, the sink kept
// full; how many samples it took.
std::size_t KeepFull(WavSink& sink, VirtualAudioClock& clock, const std::vector<std::int16_t>& pcm, int ms) {
  std::size_t written = 0;
  for (int i = 0; i < ms; ++i) {
    written += sink.Write(pcm.data() + 2 * written, pcm.size() / 2 - written).accepted;
    clock.now += 1000;
  }
  return written;
}

TEST(WavSink, HoldsWhatWasHeardWithAHeaderKeptRight) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_test.wav";
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  // 1.5 s of play, the sink kept full: the file grows in real time.
  const std::size_t written = KeepFull(*sink, clock, Positions(1000, 3 * 44100 / 2 + 2 * kPacedBufferSamples), 1500);
  sink->Delay();
  // Up to a write's worth of what was heard waits for the next write.
  EXPECT_LE(static_cast<double>(sink->SamplesInFile()), 1.5 * 44100 + 45);
  EXPECT_GT(static_cast<double>(sink->SamplesInFile()), 1.5 * 44100 - static_cast<double>(WavSink::kMostPerWrite));
  // The header was brought up to date within the last second.
  const std::vector<std::uint8_t> now = FileBytes(path);
  EXPECT_GE(Le32(now, 40), 4 * 44100u);
  EXPECT_LE(Le32(now, 40), now.size() - 44);
  // A pause: all that was heard is in the file, what the sink holds is never
  // heard, and the time paused adds nothing.
  sink->Drop();
  const std::uint64_t heard = sink->SamplesInFile();
  EXPECT_NEAR(static_cast<double>(heard), 1.5 * 44100, 45);
  EXPECT_NEAR(static_cast<double>(written - heard), kPacedBufferSamples, 45) << "the device buffer is not in the file";
  clock.now += 5000000;
  sink->Delay();
  // Another play: 100 ms, and the tail drains.
  const std::vector<std::int16_t> more = Positions(500000, 4410);
  ASSERT_EQ(sink->Write(more.data(), 4410).accepted, 4410u);
  clock.now += 200000;
  EXPECT_EQ(sink->Delay(), 0);
  sink.reset();
  ExpectWav(path, heard + 4410);
  const std::vector<std::uint8_t> b = FileBytes(path);
  for (std::uint64_t i = 0; i < heard + 4410; ++i)
    ASSERT_EQ(PositionInFile(b, i), i < heard ? 1000 + i : 500000 + (i - heard)) << i;
  std::remove(path.c_str());
}

// The file takes heard samples a quarter of a second at a time, yet at a
// drop it holds exactly what the last Delay counted as heard: what played
// after it is played again, so it must not be in the file twice.
TEST(WavSink, ADropKeepsExactlyWhatTheLastDelayCountedAsHeard) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_drop.wav";
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::size_t written = KeepFull(*sink, clock, Positions(1000, 44100 * 3), 1337);
  const long unheard = sink->Delay();
  ASSERT_GT(unheard, 0);
  const std::uint64_t heard = written - static_cast<std::uint64_t>(unheard);
  EXPECT_LT(sink->SamplesInFile(), heard) << "less than a write's worth waits";
  clock.now += 30000;  // the drop comes a little later
  sink->Drop();
  sink.reset();
  ExpectWav(path, heard);
  EXPECT_EQ(PositionInFile(FileBytes(path), heard - 1), 1000 + heard - 1);
  std::remove(path.c_str());
}

// Whoever reads the file (a FIFO's reader) hears a play begin as soon as
// the sink does: what is heard in the first 100 ms after a drop (the fall
// from the play before, then the new play) is not held back for a write's
// worth; later samples are.
TEST(WavSink, APlaysFirstHeardSamplesReachTheFileAtOnce) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_start.wav";
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  const auto lastInFile = [&] {
    const std::vector<std::uint8_t> b = FileBytes(path);
    EXPECT_EQ(b.size(), 44 + 4 * sink->SamplesInFile());
    return PositionInFile(b, sink->SamplesInFile() - 1);
  };
  // The first play, then one after a drop that begins with a fall of 3 ms.
  for (const std::size_t fall : {std::size_t{0}, std::size_t{132}}) {
    const std::uint64_t from = fall == 0 ? 1000 : 700000;
    std::vector<std::int16_t> pcm = Positions(900000, fall);
    const std::vector<std::int16_t> play = Positions(from, 44100);
    pcm.insert(pcm.end(), play.begin(), play.end());
    ASSERT_EQ(sink->Write(pcm.data(), pcm.size() / 2).accepted, pcm.size() / 2);
    const std::uint64_t before = sink->SamplesInFile();
    clock.now += 10000;
    sink->Delay();
    EXPECT_NEAR(static_cast<double>(sink->SamplesInFile() - before), 441, 2) << "fall " << fall;
    EXPECT_EQ(lastInFile(), from + (sink->SamplesInFile() - before - fall) - 1) << "fall " << fall;
    clock.now += 100000;
    sink->Delay();
    const std::uint64_t prompt = sink->SamplesInFile();
    EXPECT_NEAR(static_cast<double>(prompt - before), 4851, 2) << "fall " << fall;
    clock.now += 100000;
    sink->Delay();
    EXPECT_EQ(sink->SamplesInFile(), prompt) << "then a write's worth waits, fall " << fall;
    sink->Drop();
  }
  sink.reset();
  std::remove(path.c_str());
}

TEST(WavSink, AFileThatCannotBeCreatedSaysWhy) {
  VirtualAudioClock clock;
  std::string error;
  EXPECT_EQ(WavSink::Open("/nonexistent-folder/x.wav", clock, error), nullptr);
  EXPECT_NE(error.find("/nonexistent-folder/x.wav"), std::string::npos);
}

// A terminal (the player's own through /dev/stdout) or another device is
// no WAV file: refused with a reason, and nothing is written to it.
TEST(WavSink, ADeviceIsRefused) {
  for (const char* path : {"/dev/null", "/dev/tty", "/dev/zero"}) {
    VirtualAudioClock clock;
    std::string error;
    EXPECT_EQ(WavSink::Open(path, clock, error), nullptr) << path;
    EXPECT_EQ(error, std::string(path) + ": not a regular file or a FIFO");
  }
}

// A crash leaves a file whose header is at most one write behind its data,
// and no write holds more than 250 ms.
TEST(WavSink, EveryWriteBringsTheHeaderUpToDate) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_header.wav";
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::vector<std::int16_t> pcm = Positions(1, 44100);
  ASSERT_EQ(sink->Write(pcm.data(), 44100).accepted, 44100u);
  std::uint64_t before = 0;
  // The writer may sleep a while: 700 ms pass between two calls.
  for (int step = 0; step < 3; ++step) {
    clock.now += 300000;
    sink->Delay();
    const std::vector<std::uint8_t> b = FileBytes(path);
    EXPECT_EQ(Le32(b, 40), b.size() - 44) << "the header says what the file holds, step " << step;
    EXPECT_GT(sink->SamplesInFile(), before);
    before = sink->SamplesInFile();
  }
  sink.reset();
  std::remove(path.c_str());
}

TEST(WavSink, AFifoNeverHoldsPlayUp) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_fifo";
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  VirtualAudioClock clock;
  std::string error;
  // Nobody reads it: no waiting for a reader, an error that says so.
  EXPECT_EQ(WavSink::Open(path, clock, error), nullptr);
  EXPECT_NE(error.find("nobody reads"), std::string::npos) << error;

  // A reader that takes the header and then stops reading: once the FIFO
  // is full, the sink is lost within 2 s, and no call ever waits.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  std::uint8_t head[44];
  ASSERT_EQ(read(reader, head, sizeof head), 44);
  EXPECT_EQ(std::string(head, head + 4), "RIFF");
  const std::vector<std::int16_t> pcm = Positions(1, 44100);
  bool lost = false;
  int steps = 0;
  for (; steps < 200 && !lost; ++steps) {
    sink->Write(pcm.data(), 44100);
    clock.now += 100000;
    lost = sink->Delay() < 0;
  }
  EXPECT_TRUE(lost);
  // A 64 KiB FIFO fills within a second of audio; 2 s later it is lost.
  EXPECT_LE(steps, 40);
  EXPECT_EQ(sink->Write(pcm.data(), 44100).status, SinkStatus::Lost);
  sink.reset();
  close(reader);
  std::remove(path.c_str());
}

// A FIFO's reader gets what is heard as it is heard: the writer is asked
// back within 50 ms and hands on all that was heard by then; at the end
// everything heard reaches the reader, however much is waiting.
TEST(WavSink, AFifosReaderGetsWhatIsHeardAsItIsHeard) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-wav_sink_fifo_prompt";
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<WavSink> sink = WavSink::Open(path, clock, error);
  ASSERT_NE(sink, nullptr) << error;
  std::vector<std::uint8_t> got;
  const auto take = [&] {
    std::uint8_t buf[1 << 16];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
  };
  const std::vector<std::int16_t> pcm = Positions(1, 4 * 44100);
  ASSERT_EQ(sink->Write(pcm.data(), pcm.size() / 2).accepted, pcm.size() / 2);
  EXPECT_LE(sink->UsUntilRoom(), WavSink::kFifoEveryUs);
  for (int step = 1; step <= 20; ++step) {
    clock.now += WavSink::kFifoEveryUs;
    sink->UsUntilRoom();  // the writer's look
    take();
    const std::size_t heard = static_cast<std::size_t>(step * WavSink::kFifoEveryUs * 44100 / 1000000);
    ASSERT_EQ(got.size(), 44 + 4 * heard) << "step " << step;
  }
  // 2 s more heard, then the end: more than the FIFO holds at once.
  clock.now += 2000000;
  std::thread drain([&] {
    for (int i = 0; i < 200 && got.size() < 44 + 4 * 3 * 44100; ++i) {
      take();
      usleep(2000);
    }
  });
  sink.reset();
  drain.join();
  take();
  EXPECT_EQ(got.size(), 44 + 4 * 3 * 44100u) << "all that was heard, nothing more";
  close(reader);
  std::remove(path.c_str());
}

TEST(AlsaSink, NullDeviceIsPacedLikeACard) {
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<AlsaSink> sink = AlsaSink::Open("null", clock, error);
  ASSERT_NE(sink, nullptr) << error;
  EXPECT_FALSE(sink->paced()) << "null takes samples at once: the clock paces it";
  const std::size_t samples = 44100 + 2 * kPacedBufferSamples;  // more than it can take
  const std::vector<std::int16_t> pcm = Positions(0, samples);
  std::size_t written = 0;
  for (int ms = 0; ms < 500; ++ms) {
    written += sink->Write(pcm.data() + 2 * written, samples - written).accepted;
    clock.now += 1000;
  }
  EXPECT_NEAR(static_cast<double>(written), 0.5 * 44100 + kPacedBufferSamples, 100);
  EXPECT_NEAR(static_cast<double>(sink->Delay()), kPacedBufferSamples, 50);
  sink->Drop();
  EXPECT_EQ(sink->Delay(), 0);
  sink->Start();
}

TEST(AlsaSink, LibraryMessagesStayOffTheTerminal) {
  // stderr into a file for the open of a device that does not exist.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-alsa_stderr.txt";
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  VirtualAudioClock clock;
  std::string error;
  std::unique_ptr<AlsaSink> sink = AlsaSink::Open("no_such_device_here", clock, error);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  EXPECT_EQ(sink, nullptr);
  EXPECT_EQ(error.find("ALSA no_such_device_here: "), 0u) << error;
  EXPECT_TRUE(FileBytes(path).empty()) << std::string(FileBytes(path).begin(), FileBytes(path).end());
  EXPECT_FALSE(FirstAlsaMessage().empty());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace audio_test
