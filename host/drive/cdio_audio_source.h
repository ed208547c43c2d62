// A real drive's audio read digitally, for the sound engine: audio sectors
// read with libcdio on a handle of the source's own (libcdio handles are
// not shared between threads), opened at the first read and closed with the
// source. Each read brings in a little more than the engine asked for (see
// kAheadFrames). The drive's speed is set once, after the first sector read. With
// paranoia on, the sectors go through libcdio-paranoia's overlap checks.
// A drive whose capabilities page says it gives C2 error pointers is read
// with them (each sector with its 294 bytes of flags, a bit a byte): the
// samples it flags are marked for the engine to conceal. A drive that
// cannot give them, or refuses a read that asks for them, is read without.
//
// What the reads say about the drive is kept for the drive's own thread to
// see: that it refuses to read audio at all (then it plays through its own
// analogue output), or that the disc has gone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"

namespace host {

class CdioAudioSource : public audio::AudioSource {
 public:
  struct Options {
    bool paranoia = false;
    int speed = 4;  // times the audio rate; 0 leaves the drive's own
  };
  // What a failed read says.
  enum class Failure { Sector, Refused, Gone };

  // Each read of the drive reads at least this many frames, and the frames
  // read ahead of the engine are kept at least this many: they serve its
  // next reads (the start of the next track among them) without a command
  // to the drive, and cover a preroll.
  static constexpr std::uint32_t kAheadFrames = 48;
  // Reads that come this long after the last one returned start a play.
  static constexpr std::chrono::milliseconds kStartGap{200};

  CdioAudioSource(std::string path, Options options);
  ~CdioAudioSource() override;
  CdioAudioSource(const CdioAudioSource&) = delete;
  CdioAudioSource& operator=(const CdioAudioSource&) = delete;

  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override;
  // True when the drive's C2 error pointers flagged a sample of what was
  // read: `bad` then holds a flag for every value (zero where none was).
  bool ReadMarked(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok, std::uint8_t* bad) override;
  // A scratch can read on a second try.
  bool Retryable() const override { return true; }

  // The drive answered the first read of the disc with "no such command"
  // (or the like): it cannot read audio digitally.
  bool Refused() const { return refused_.load(); }
  // The disc was taken out (or the drive could not be opened) since the
  // source was made.
  bool Gone() const { return gone_.load(); }

  // The sense key and additional sense code of a failed command as what it
  // means for play.
  static Failure Classify(int senseKey, int asc, bool firstRead);
  // Whether a MODE SENSE answer (`length` bytes) for the capabilities page
  // says the drive gives C2 error pointers; false for an answer too short
  // or not that page.
  static bool SaysErrorPointers(const std::uint8_t* answer, std::size_t length);
  // The C2 flags of one sector (294 bytes, a bit a byte, the first byte's
  // highest bit for the sector's first byte) as a flag a value into `bad`
  // (1176 of them); whether any was set.
  static bool MarksOfErrorPointers(const std::uint8_t* pointers, std::uint8_t* bad);

 private:
  struct Handle;
  bool Open();
  void SetSpeedOnce();
  // Asks the drive's capabilities page whether it gives C2 error pointers.
  bool AsksErrorPointers();
  // `bad` (nullptr: no marks wanted) takes a flag a value of what is read,
  // as pcm does its values.
  void ReadRaw(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok, std::uint8_t* bad);
  void ReadParanoia(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok, std::uint8_t* bad);
  // Reads count sectors at lba with one command; false and the failure when
  // the drive refused them. With error pointers and `bad`, every value's
  // flag is written there.
  bool ReadSectors(std::int32_t lba, std::uint32_t count, std::int16_t* pcm, std::uint8_t* bad, Failure& failure);
  // Reads count frames from frame, and with them the frames up to
  // kAheadFrames on (short of the disc's end), kept for the reads to come.
  bool ReadAhead(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, std::uint8_t* bad, Failure& failure);
  // Reads the next kAheadFrames after those read ahead when fewer than that
  // are left beyond `next`, the first frame the engine has not had.
  void TopUp(std::uint32_t next);
  // The frames from `frame` on that were read ahead: how many were copied.
  std::uint32_t FromAhead(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, std::uint8_t* bad);
  void Note(Failure failure);

  std::string path_;
  Options options_;
  std::unique_ptr<Handle> handle_;
  bool opened_ = false;
  bool anyRead_ = false;  // a sector has been read since the open
  bool speedTried_ = false;
  bool errorPointers_ = false;  // reads ask for C2 error pointers
  std::vector<std::int16_t> ahead_;
  std::vector<std::uint8_t> aheadBad_;  // with error pointers: a flag for each value of ahead_
  bool aheadMarked_ = false;            // some flag of aheadBad_ is set
  bool lastMarked_ = false;             // the last ReadSectors marked some value
  bool marked_ = false;                 // the read under way marked some value
  std::uint32_t aheadFrom_ = 0;
  std::uint32_t aheadCount_ = 0;
  std::uint32_t discEnd_ = 0;        // the first frame past the disc, once a read has found it; 0 before
  std::uint32_t topUpFailedAt_ = 0;  // where reading ahead last failed
  std::uint32_t noAheadBefore_ = 0;  // reads from before here are not read ahead (a scratch)
  std::uint32_t lastEnd_ = 0;        // the frame after the last read
  std::uint32_t sinceStart_ = 0;     // frames read since the play started
  std::chrono::steady_clock::time_point lastReturn_{};
  int lastAsc_ = -1;  // of the last failed read
  std::atomic<bool> refused_{false};
  std::atomic<bool> gone_{false};
};

}  // namespace host
