/*
 * Plays the part of a CD drive without a thread: nothing moves between calls. Tick reads the clock
 * once into now_, settles the removal fault, the end of play and a changed disc file, and the rest
 * of the call works from that now_, so Tick has to come first. Play position is not stored while
 * it runs; HeadNow works it out from head_, anchor_ and now_. Commands start by asking Ready or
 * looking at the tray, answer with a Sense, and add what they would take on a drive to charge_
 * instead of waiting.
 */
#include "fakecd/drive_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "fakecd/cd_text_builder.h"
#include "fakecd/damaged_sectors.h"

namespace fakecd {
namespace {

// Two missing times count as equal, so a file that stays absent is no change. Nanoseconds are
// compared too, which catches a file rewritten within the same second.
bool SameTime(const std::optional<timespec>& a, const std::optional<timespec>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec);
}

// One line on standard error, written at once so that it is not torn.
void Complain(const std::string& what) {
  const std::string line = "zqfakecd: " + what + " (the drive is empty)\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere left to say it.
  }
}

}  // namespace

DriveModel::DriveModel(std::string discPath, FaultPlan faults, Clock::time_point loadedAt, TimingPlan timing)
    : discPath_(std::move(discPath)),
      faults_(std::move(faults)),
      timing_(timing),
      loadedAt_(loadedAt),
      now_(Clock::now()) {
  if (!discPath_.empty()) Load();
  // The first TakeMediaChanged answers true even when no disc could be loaded.
  mediaChanged_ = true;
}

// Empty when the file cannot be examined, which Tick takes as nothing to load yet.
std::optional<timespec> DriveModel::DiscFileTime() const {
  struct stat st {};
  if (stat(discPath_.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

// The callers come here with disc_ empty, so a failed read leaves an empty drive, not the former
// disc.
void DriveModel::Load() {
  std::string reason;
  // Any disc a drive can hold, a data disc too: what to make of it is the player's.
  auto image = host::ReadDiscImage(discPath_, reason, host::DataDiscs::kRead);
  if (!image) {
    // Remembers the file that failed, so that Tick tries again when its time changes and not at
    // every call.
    emptySince_ = DiscFileTime();
    // The same reason is printed once in a row, however often the file changes and fails again.
    if (reason != lastComplaint_) Complain(reason);
    lastComplaint_ = reason;
    return;
  }
  lastComplaint_.clear();
  disc_ = std::move(*image);
  // The audio source and the CD-Text are made from disc_, so it has to be in place before them.
  audio_ = std::make_unique<host::audio::ImageSource>(disc_->layout);
  cdText_ = CdTextPacksOf(*disc_);
  mediaChanged_ = true;
  // Replaces a removal nobody asked about yet: just the latest event is kept.
  mediaEvent_ = 2;
  status_ = AudioStatus::kNone;
  head_ = LEAD_IN_FRAMES;
  timing_.DiscIn(now_);
}

void DriveModel::Unload(bool openTray) {
  // Before the disc goes, so that the head's last place still reaches timing_.
  StopPlay();
  disc_.reset();
  audio_.reset();
  cdText_.clear();
  trayOpen_ = openTray;
  mediaChanged_ = true;
  mediaEvent_ = 3;
  // With the file's present time noted, Tick does not put the same disc straight back; it takes a
  // changed file, or CloseTray after an eject.
  emptySince_ = DiscFileTime();
}

void DriveModel::Tick() {
  now_ = Clock::now();
  if (faults_.remove && !removed_ && now_ - loadedAt_ >= *faults_.remove) {
    // Set even if the drive is empty at that moment, so a disc loaded later is not pulled out by
    // the same fault.
    removed_ = true;
    if (disc_) Unload(false);
  }
  // HeadNow stops at playEnd_, which is itself not played. Play never starts an empty range, so
  // playEnd_ - 1 is not before the first frame played.
  if (status_ == AudioStatus::kPlaying && HeadNow() >= playEnd_) {
    head_ = playEnd_ - 1;  // the last frame played
    status_ = AudioStatus::kCompleted;
    timing_.HeadAt(head_);
  }
  if (status_ == AudioStatus::kPlaying) timing_.Busy(now_);
  if (!disc_ && !discPath_.empty()) {
    const auto time = DiscFileTime();
    // If the file was missing when the drive went empty, its mere appearance counts as a change.
    // An open tray is closed by it.
    if (time && !SameTime(time, emptySince_)) {
      trayOpen_ = false;
      Load();
    }
  }
}

Sense DriveModel::Ready() const {
  if (disc_) return timing_.SpinningUp(now_) ? kBecomingReady : kGood;
  return trayOpen_ ? kNoDiscTrayOpen : kNoDiscTrayClosed;
}

// Finds the last track that starts at or before the frame, relying on tracks in ascending order. A
// frame in a pregap therefore yields the track before it; ReadPosition sorts that out.
int DriveModel::TrackAt(std::uint32_t frame) const {
  if (!disc_ || frame >= disc_->toc.leadOut) return -1;
  const auto& tracks = disc_->toc.tracks;
  int found = -1;
  for (std::size_t i = 0; i < tracks.size() && tracks[i].start <= frame; ++i) found = static_cast<int>(i);
  return found;
}

std::uint32_t DriveModel::HeadNow() const {
  if (status_ != AudioStatus::kPlaying) return head_;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now_ - anchor_).count();
  // Counted from anchor_ each time, so rounding does not add up. At 75 frames a second, 2000000
  // microseconds give 150 frames and 20000 give 1.
  const auto moved = static_cast<std::uint64_t>(std::max<std::int64_t>(micros, 0)) * FRAMES_PER_SECOND / 1000000;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(head_ + moved, playEnd_));
}

Sense DriveModel::ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* into, std::uint32_t& good) {
  good = 0;
  if (const Sense ready = Ready(); !ready.ok()) return ready;
  if (faults_.noAudio) return kInvalidCommand;
  const auto sectors = static_cast<std::int64_t>(disc_->toc.leadOut) - LEAD_IN_FRAMES;
  // Sector 0 is absolute frame LEAD_IN_FRAMES. The sum is made in 64 bits so that a huge count
  // cannot wrap back into range.
  if (lba < 0 || lba + static_cast<std::int64_t>(count) > sectors) return kLbaOutOfRange;
  if (count == 0) return kGood;

  const std::uint32_t first = static_cast<std::uint32_t>(lba) + LEAD_IN_FRAMES;
  std::vector<std::int16_t> pcm(std::size_t{count} * SAMPLES_PER_FRAME * 2);
  // A plain array, because std::vector<bool> has no bool pointer to hand to Read.
  std::unique_ptr<bool[]> ok(new bool[count]);
  audio_->Read(first, count, pcm.data(), ok.get());
  for (std::uint32_t i = 0; i < count; ++i) {
    const int track = TrackAt(first + i);
    if (track >= 0 && !disc_->toc.tracks[static_cast<std::size_t>(track)].audio()) return kIllegalModeForTrack;
    if (!ok[i] || faults_.BadSector(lba + static_cast<std::int32_t>(i))) {
      // The drive reads up to the bad sector and gives up there.
      charge_ += timing_.Read(first, i + 1, speed, now_);
      // Read left the head behind the bad sector; this puts it back on it, so a retry there costs
      // no seek. With the fourth sector bad (i = 3), four are charged and good stays 3.
      timing_.HeadAt(first + i);
      Sense sense = kUnrecoveredRead;
      sense.information = lba + static_cast<std::int32_t>(i);
      return sense;
    }
    // CD audio is little-endian, whatever this machine is.
    std::uint8_t* out = into + std::size_t{i} * AUDIO_FRAME_BYTES;
    const std::int16_t* samples = pcm.data() + std::size_t{i} * SAMPLES_PER_FRAME * 2;
    for (std::size_t s = 0; s < SAMPLES_PER_FRAME * 2; ++s) {
      const auto value = static_cast<std::uint16_t>(samples[s]);
      out[2 * s] = static_cast<std::uint8_t>(value & 0xFF);
      out[2 * s + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Done on the finished bytes, since DamageSector writes little-endian bytes. The sector still
    // counts as read.
    if (faults_.DamagedSector(lba + static_cast<std::int32_t>(i)))
      DamageSector(lba + static_cast<std::int32_t>(i), out);
    good = i + 1;
  }
  charge_ += timing_.Read(first, count, speed, now_);
  return kGood;
}

Sense DriveModel::Play(std::uint32_t from, std::uint32_t to) {
  if (const Sense ready = Ready(); !ready.ok()) return ready;
  if (from > to) return kInvalidField;
  if (from >= disc_->toc.leadOut || to > disc_->toc.leadOut) return kLbaOutOfRange;
  // A play already under way goes on untouched.
  if (from == to) return kGood;  // nothing to play, and no error
  const int track = TrackAt(from);
  if (track >= 0 && !disc_->toc.tracks[static_cast<std::size_t>(track)].audio()) return kIllegalModeForTrack;
  charge_ += timing_.Play(from, now_);
  status_ = AudioStatus::kPlaying;
  head_ = from;
  playEnd_ = to;
  anchor_ = now_;
  return kGood;
}

Sense DriveModel::Pause() {
  if (const Sense ready = Ready(); !ready.ok()) return ready;
  if (status_ == AudioStatus::kPlaying) {
    // Has to come before the status changes: once not playing, HeadNow returns the old head_.
    head_ = HeadNow();
    timing_.HeadAt(head_);
    status_ = AudioStatus::kPaused;
  }
  return status_ == AudioStatus::kPaused ? kGood : kSequenceError;
}

Sense DriveModel::Resume() {
  if (const Sense ready = Ready(); !ready.ok()) return ready;
  if (status_ == AudioStatus::kPaused) {
    charge_ += timing_.Play(head_, now_);  // a disc that spun down meanwhile spins up
    // Restarts the count at head_, so the time spent paused does not move the head. playEnd_ still
    // holds from Play.
    anchor_ = now_;
    status_ = AudioStatus::kPlaying;
  }
  return status_ == AudioStatus::kPlaying ? kGood : kSequenceError;
}

// Leaves kCompleted alone, so that ReadPosition can still report it.
void DriveModel::StopPlay() {
  if (status_ == AudioStatus::kPlaying || status_ == AudioStatus::kPaused) {
    head_ = HeadNow();
    timing_.HeadAt(head_);
    status_ = AudioStatus::kNone;
  }
}

Position DriveModel::ReadPosition() {
  Position position;
  position.status = status_;
  if (status_ == AudioStatus::kCompleted) status_ = AudioStatus::kNone;  // said once
  position.absolute = HeadNow();
  if (!disc_) return position;
  const auto& tracks = disc_->toc.tracks;
  const std::uint32_t at = position.absolute;
  if (at >= disc_->toc.leadOut) {
    // 0xAA is the track number the Q channel carries in the lead-out.
    position.track = 0xAA;
    position.control = tracks.back().control;
    position.relative = at - disc_->toc.leadOut;
    return position;
  }
  const bool beforeFirst = at < tracks[0].start;
  // Past the first track's start and before the lead-out TrackAt finds a track, so the index below
  // is never negative.
  const int track = beforeFirst ? 0 : TrackAt(at);
  const std::size_t next = beforeFirst ? 0 : static_cast<std::size_t>(track) + 1;
  // In the pregap before a track the Q channel carries that track, index 0,
  // and counts down to its start.
  if (next < tracks.size() && (beforeFirst || tracks[next].start - at <= disc_->details[next].pregap)) {
    position.track = static_cast<std::uint8_t>(disc_->toc.firstTrack + static_cast<int>(next));
    position.index = 0;
    position.control = tracks[next].control;
    position.relative = tracks[next].start - at;
    position.inPregap = true;
    return position;
  }
  const auto index = static_cast<std::size_t>(track);
  position.track = static_cast<std::uint8_t>(disc_->toc.firstTrack + track);
  position.control = tracks[index].control;
  position.relative = at - tracks[index].start;
  const auto& marks = disc_->details[index].indexes;
  // The track's start is index 1 and each mark reached adds one: marks at 5000 and 8000 with the
  // head at 6000 give index 2.
  position.index = static_cast<std::uint8_t>(
      1 + std::count_if(marks.begin(), marks.end(), [at](std::uint32_t m) { return m <= at; }));
  return position;
}

Sense DriveModel::Eject() {
  if (doorLocked_) return kRemovalPrevented;
  // A second eject succeeds without reporting another removal.
  if (!trayOpen_) Unload(true);
  return kGood;
}

void DriveModel::CloseTray() {
  if (!trayOpen_) return;
  trayOpen_ = false;
  // Unlike Tick, loads the file even if it has not changed.
  if (!discPath_.empty()) Load();
}

bool DriveModel::TakeMediaChanged() {
  const bool changed = mediaChanged_;
  mediaChanged_ = false;
  return changed;
}

// Cleared apart from mediaChanged_, so asking for one leaves the other to be taken.
std::uint8_t DriveModel::TakeMediaEvent() {
  const std::uint8_t event = mediaEvent_;
  mediaEvent_ = 0;
  return event;
}

}  // namespace fakecd
