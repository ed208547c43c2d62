// The drive the library stands in for: its tray, the disc in it (a disc
// image read through the image model), its analogue play on the real
// clock, its volume, door lock and speed, and the faults it was told to
// show. Not thread-safe: the caller holds the library's lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakecd/drive_timing.h"
#include "fakecd/fault_plan.h"
#include "fakecd/sense.h"
#include "host/audio/image_source.h"
#include "host/image/disc_image.h"

namespace fakecd {

// The audio status a drive reports with the sub-channel.
enum class AudioStatus : std::uint8_t {
  kPlaying = 0x11,
  kPaused = 0x12,
  kCompleted = 0x13,
  kError = 0x14,
  kNone = 0x15,
};

// Where the head is, as the Q sub-channel says it.
struct Position {
  AudioStatus status = AudioStatus::kNone;
  std::uint8_t control = 0;
  std::uint8_t track = 1;
  std::uint8_t index = 1;
  std::uint32_t absolute = LEAD_IN_FRAMES;  // frames from the disc's start
  std::uint32_t relative = 0;               // frames from the track's start (to it, in a pregap)
  bool inPregap = false;
};

class DriveModel {
 public:
  // discPath empty: a drive without a disc for good.
  DriveModel(std::string discPath, FaultPlan faults, Clock::time_point loadedAt, TimingPlan timing = {});

  // At the start of every call on the drive: the removal fault, the end of
  // play, and a disc put back by a change of its file while the drive is empty.
  void Tick();

  const FaultPlan& faults() const { return faults_; }
  const host::DiscImage* disc() const { return disc_ ? &*disc_ : nullptr; }
  bool trayOpen() const { return trayOpen_; }
  // Good with a disc; NOT READY, MEDIUM NOT PRESENT (tray open or closed)
  // without; NOT READY, BECOMING READY while a disc spins up.
  Sense Ready() const;
  bool SpinningUp() const { return disc_ && timing_.SpinningUp(now_); }

  // The time the call under way takes on the drive beyond a plain
  // command's (a seek, a read, the table of contents), taken once.
  Micros TakeCharge() { return std::exchange(charge_, Micros{0}); }
  void ChargeToc() { charge_ += timing_.Toc(now_); }
  DriveTiming& timing() { return timing_; }

  // Absolute frame -> index into disc()->toc.tracks, or -1 outside every track.
  int TrackAt(std::uint32_t frame) const;
  const std::vector<std::uint8_t>& cdTextPacks() const { return cdText_; }

  // Reads count 2352-byte audio sectors from lba into `into`. On a bad
  // sector, the sectors before it are in `into`, `good` says how many, and
  // the sense names the bad one.
  Sense ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* into, std::uint32_t& good);

  // Play from frame `from` up to (not including) frame `to`, absolute.
  Sense Play(std::uint32_t from, std::uint32_t to);
  Sense Pause();
  Sense Resume();
  void StopPlay();
  // The head and the audio status; a completed play is reported once.
  Position ReadPosition();

  std::array<std::uint8_t, 4> volume{255, 255, 0, 0};
  int speed = 0;  // 0: as fast as it goes

  // Tray: an eject takes the disc out (unless the door is locked); closing
  // the tray reads the disc file anew.
  Sense Eject();
  void CloseTray();
  void SetDoorLocked(bool locked) { doorLocked_ = locked; }
  bool doorLocked() const { return doorLocked_; }
  // Since the last time it was asked.
  bool TakeMediaChanged();
  // GET EVENT STATUS NOTIFICATION's media event: 0 none, 2 new media, 3 removal.
  std::uint8_t TakeMediaEvent();

  // Opens on the device, counted as the kernel counts them.
  int useCount = 0;
  bool keepLocked = false;

 private:
  void Load();
  void Unload(bool openTray);
  std::uint32_t HeadNow() const;
  std::optional<timespec> DiscFileTime() const;

  std::string discPath_;
  FaultPlan faults_;
  DriveTiming timing_;
  Micros charge_{0};
  Clock::time_point loadedAt_;
  Clock::time_point now_;

  std::optional<host::DiscImage> disc_;
  std::unique_ptr<host::audio::ImageSource> audio_;
  std::vector<std::uint8_t> cdText_;
  std::optional<timespec> emptySince_;  // the disc file's time when the drive went empty
  std::string lastComplaint_;
  bool trayOpen_ = false;
  bool removed_ = false;
  bool doorLocked_ = false;
  bool mediaChanged_ = true;
  std::uint8_t mediaEvent_ = 0;

  AudioStatus status_ = AudioStatus::kNone;
  std::uint32_t head_ = LEAD_IN_FRAMES;  // while playing, where it was at anchor_
  std::uint32_t playEnd_ = 0;
  Clock::time_point anchor_;
};

}  // namespace fakecd
