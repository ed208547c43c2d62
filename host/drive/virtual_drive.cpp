/*
 * Plays the part of a CD-ROM drive whose disc is an image file, a demo or a table given by the
 * caller. Handles pass their requests to one drive object and so share its disc, tray and head. No
 * thread watches the tray: a request first compares the file's stamp or the clock with what was
 * last seen, and a change takes effect then. Playing is left to the head, which is handed the new
 * audio and table when the disc changes.
 */
#include "host/drive/virtual_drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "host/audio/demo_source.h"
#include "host/audio/image_source.h"
#include "host/drive/clock_head.h"
#include "host/drive/engine_head.h"
#include "host/image/image_files.h"
#include "os2/red_book.h"

namespace host {
namespace {

// One handle on the drive: everything goes to the drive itself.
class VirtualDevice : public DriveDevice {
 public:
  // Holds a plain reference, so the drive must outlive its handles.
  explicit VirtualDevice(VirtualDrive& drive) : drive_(drive) {}
  APIRET Eject() override { return drive_.Eject(); }
  APIRET Status(DriveStatus& status) override { return drive_.Status(status); }
  APIRET SectorSize(std::uint16_t& bytes) override { return drive_.SectorSize(bytes); }
  APIRET HeadLocation(std::uint32_t& frame) override { return drive_.HeadLocation(frame); }
  APIRET VolumeSize(std::uint32_t& sectors) override { return drive_.VolumeSize(sectors); }
  APIRET SetChannels(const ChannelControl& channels) override { return drive_.SetChannels(channels); }
  APIRET QueryChannels(ChannelControl& channels) override { return drive_.QueryChannels(channels); }
  APIRET Play(std::uint32_t from, std::uint32_t to) override { return drive_.Play(from, to); }
  APIRET Stop() override { return drive_.Stop(); }
  APIRET Resume() override { return drive_.Resume(); }
  APIRET DiscInfo(DiscSummary& disc) override { return drive_.DiscInfo(disc); }
  APIRET TrackInfo(std::uint8_t track, TrackSummary& answer) override { return drive_.TrackInfo(track, answer); }

 private:
  VirtualDrive& drive_;
};

}  // namespace

VirtualDrive::VirtualDrive(Source source, std::string path)
    : source_(source), path_(std::move(path)), head_(std::make_unique<ClockHead>()) {}

std::unique_ptr<VirtualDrive> VirtualDrive::Demo() {
  // The constructor is private, out of reach of std::make_unique.
  return std::unique_ptr<VirtualDrive>(new VirtualDrive(Source::Demo, {}));
}

std::unique_ptr<VirtualDrive> VirtualDrive::Image(std::string path) {
  return std::unique_ptr<VirtualDrive>(new VirtualDrive(Source::Image, std::move(path)));
}

std::unique_ptr<VirtualDrive> VirtualDrive::Holding(DiscToc toc) {
  std::unique_ptr<VirtualDrive> drive(new VirtualDrive(Source::Fixed, {}));
  // The table waits in fixed_ and becomes the disc at the next look at the tray.
  drive->fixed_ = std::move(toc);
  return drive;
}

std::uint64_t VirtualDrive::Now() const { return os2::ClockMs(); }

// A file that stat cannot reach gives the default stamp, so two looks at a missing file compare
// equal and count as no change.
VirtualDrive::FileStamp VirtualDrive::StampOf(const std::string& path) {
  struct stat st {};
  FileStamp stamp;
  if (stat(path.c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
  }
  return stamp;
}

bool VirtualDrive::TooRecent(const FileStamp& stamp) {
  constexpr std::int64_t kCoarsestTickNs = 2'000'000'000;
  // The wall clock, since file times are given in it. A time in the future counts as recent too.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return stamp.exists && stamp.mtimeNs > nowNs - kCoarsestTickNs;
}

void VirtualDrive::Remove() {
  fixed_.reset();
  UpdateTray();
}

void VirtualDrive::Insert(DiscToc toc) {
  fixed_ = std::move(toc);
  UpdateTray();
}

// Which disc is in the drive now. When it changes, whatever played stops.
void VirtualDrive::UpdateTray() {
  bool changed = false;
  switch (source_) {
    case Source::Fixed:
      // Compares the optionals whole, so a disc put in, taken out or exchanged is noticed alike.
      changed = fixed_ != disc_;
      if (changed) disc_ = fixed_;
      break;
    case Source::Demo: {
      // Ejected at 10000 ms, the disc is still out at 12999 and back at 13000.
      if (demoOut_ && Now() - ejectedAtMs_ >= kDemoReturnMs) demoOut_ = false;
      // True when tray and disc disagree: out with a disc still held, or in with none, as at the
      // first look. Eject() clears disc_ itself, so no change is seen until the disc returns.
      changed = demoOut_ == disc_.has_value();
      if (changed) {
        disc_ = demoOut_ ? std::nullopt : std::optional<DiscToc>(DemoDisc());
        audio_ = disc_ ? std::make_shared<audio::DemoSource>(*disc_) : nullptr;
        titles_ = disc_ ? std::optional<DiscTitles>(DemoTitles()) : std::nullopt;
      }
      break;
    }
    case Source::Image: {
      const FileStamp stamp = StampOf(path_);
      if (ejected_ && *ejected_ == stamp) break;  // still out since the eject
      // The file was changed, deleted or put back since the eject, which ends it.
      ejected_.reset();
      // An image that could not be read is read again when it changes, or
      // when its folder's entries do (a file it names may have turned up),
      // after a pause of kRetryImageMs and of kRetryCostFactor times what
      // the last read took: in a folder that changes all the time a large
      // bad sheet (uchardet over the whole text) costs no more than that.
      // A folder changed within a tick of that read may change again
      // unseen, so until it is older than that it counts as changed.
      const bool retry = stamp == loaded_ && stamp.exists && !disc_ &&
                         Now() - loadedAtMs_ >= std::max(kRetryImageMs, kRetryCostFactor * readUs_ / 1000) &&
                         (folderRecent_ || StampOf(DirectoryOf(path_)) != loadedFolder_);
      // A file missing from the start equals the default loaded_, so it stops here without a read.
      if (stamp == loaded_ && !retry) break;
      // Stamped before the read, so that a file rewritten while it is being read differs at the
      // next look and is read again.
      loaded_ = stamp;
      loadedFolder_ = StampOf(DirectoryOf(path_));  // before the read: a file that turns up during it counts
      folderRecent_ = TooRecent(loadedFolder_);
      loadedAtMs_ = Now();
      const auto readStart = std::chrono::steady_clock::now();
      // Set even if the read fails: the head must let go of the old disc's audio either way.
      changed = true;
      disc_.reset();
      audio_.reset();
      titles_.reset();
      notes_.clear();
      loadError_.clear();
      if (stamp.exists) {
        if (std::optional<DiscImage> image = ReadDiscImage(path_, loadError_)) {
          disc_ = image->toc;
          titles_ = TitlesFromImage(*image);
          notes_ = image->notes;
          // Comes last because it moves the layout out of the image the other parts are taken
          // from.
          audio_ = std::make_shared<audio::ImageSource>(std::move(image->layout));
        }
      }
      const auto took = std::chrono::steady_clock::now() - readStart;
      // Sets the pause before a retry: a read of 20000 us puts it off for 1000 * 20000 / 1000 =
      // 20000 ms, one of 1000 us or less for kRetryImageMs.
      readUs_ = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
      break;
    }
  }
  // Whatever played belongs to the old disc.
  if (changed) {
    // audio_ is null for a fixed table, which has no sound source, and for an image that could not
    // be read.
    head_->DiscChanged(audio_);
    if (disc_) head_->TocChanged(*disc_);
  }
}

// Swaps the head while keeping what the drive holds: the channels are read from the old head
// before it ends, then the new one is given them, the audio and the table. The tray is not looked
// at here, so the disc is the one last seen.
void VirtualDrive::SetAudio(audio::AudioEngine::Options options) {
  ChannelControl channels;
  head_->QueryChannels(channels);
  head_->End();
  head_ = std::make_unique<EngineHead>(std::move(options));
  head_->SetChannels(channels);
  head_->DiscChanged(audio_);
  if (disc_) head_->TocChanged(*disc_);
}

// Unlike IsPlayingNow(), this reads the head without looking at the tray first.
std::uint32_t VirtualDrive::HeadFrames() {
  std::uint32_t frame = 0;
  head_->Position(frame);
  return frame;
}

bool VirtualDrive::IsPlayingNow() {
  Sync();
  return head_->Playing();
}

// Succeeds with an empty tray too; the lack of a disc shows in the requests that need one.
APIRET VirtualDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  UpdateTray();
  device = std::make_unique<VirtualDevice>(*this);
  return NO_ERROR;
}

std::optional<DiscTitles> VirtualDrive::Titles() {
  Sync();
  // Eject() leaves titles_ and notes_ filled, so the disc itself has to be checked here and in
  // DiscNotes().
  if (!disc_) return std::nullopt;
  return titles_;
}

std::vector<std::string> VirtualDrive::DiscNotes() {
  Sync();
  if (!disc_) return {};
  return notes_;
}

// The demo disc names itself, so that it is never looked up.
DiscTitles VirtualDrive::DemoTitles() {
  static const char* const names[] = {"Morning Overture", "Lanterns",         "Tin Roof Waltz", "Northbound",
                                      "Small Hours",      "Copper and Glass", "The Long Field", "Harbour Lights",
                                      "Clockwork Garden", "Paper Boats",      "Second Wind",    "Evening Canon"};
  DiscTitles titles;
  titles.title = "Demo Disc";
  titles.performer = "Zembrovalithquarnex";
  int track = 1;
  for (const char* name : names) titles.tracks[track++].title = name;
  return titles;
}

std::string VirtualDrive::Reason() {
  Sync();
  if (disc_) {
    // One audio track is enough for there to be no reason to give.
    for (const DiscToc::Track& track : disc_->tracks)
      if (track.audio()) return {};
    return "a data disc";
  }
  // Asked before the file is, so an image that was ejected and still lies there unchanged reads as
  // an open tray.
  if (ejected_ || demoOut_) return "tray open";
  if (source_ != Source::Image) return "no disc";
  if (!loaded_.exists) return "no such file (" + path_ + ")";
  return loadError_.empty() ? "not a disc image (" + path_ + ")" : loadError_;
}

APIRET VirtualDrive::Status(DriveStatus& status) {
  Sync();
  status.noDisc = !disc_;
  // An image file that is missing without an eject gives no disc but a closed door.
  status.doorOpen = !disc_ && (ejected_ || demoOut_);
  status.playing = head_->Playing();
  return NO_ERROR;
}

APIRET VirtualDrive::Eject() {
  // Brings loaded_ up to the file's present stamp. Otherwise an image changed just before the
  // eject would differ from the stamp kept below and come straight back.
  Sync();
  head_->DiscGone();
  if (source_ == Source::Demo) {
    demoOut_ = true;
    // Ejecting while the demo disc is out starts its wait again.
    ejectedAtMs_ = Now();
  } else if (source_ == Source::Image) {
    ejected_ = loaded_;
  } else {
    fixed_.reset();
  }
  disc_.reset();
  return NO_ERROR;
}

APIRET VirtualDrive::SectorSize(std::uint16_t& bytes) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  bytes = 2048;
  return NO_ERROR;
}

APIRET VirtualDrive::HeadLocation(std::uint32_t& frame) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  return head_->Position(frame);
}

APIRET VirtualDrive::VolumeSize(std::uint32_t& sectors) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  // Frame addresses count the lead-in, which is no part of the volume.
  sectors = disc_->leadOut - LEAD_IN_FRAMES;
  return NO_ERROR;
}

APIRET VirtualDrive::SetChannels(const ChannelControl& channels) {
  Sync();
  // Needs no disc, so channels can be set and read back with the tray empty.
  return head_->SetChannels(channels);
}

APIRET VirtualDrive::QueryChannels(ChannelControl& channels) {
  Sync();
  return head_->QueryChannels(channels);
}

APIRET VirtualDrive::DiscInfo(DiscSummary& answer) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  answer.firstTrack = static_cast<std::uint8_t>(disc_->firstTrack);
  // First track 1 with 12 tracks gives 12.
  answer.lastTrack = static_cast<std::uint8_t>(disc_->firstTrack + static_cast<int>(disc_->tracks.size()) - 1);
  answer.leadOut = disc_->leadOut;
  return NO_ERROR;
}

APIRET VirtualDrive::TrackInfo(std::uint8_t track, TrackSummary& answer) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  // Signed, so that a number below the first track turns negative and is refused: with tracks 1 to
  // 12, track 0 gives -1 and track 13 gives 12, both out of range.
  const int index = track - disc_->firstTrack;
  if (index < 0 || index >= static_cast<int>(disc_->tracks.size())) return ERROR_DRV_INVALID_PARAMETER;
  const DiscToc::Track& entry = disc_->tracks[static_cast<std::size_t>(index)];
  answer.start = entry.start;
  answer.control = entry.control;
  return NO_ERROR;
}

APIRET VirtualDrive::Play(std::uint32_t from, std::uint32_t to) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  const DiscToc& disc = *disc_;
  // A range may be empty or end right at the lead-out. A disc must have at least one track for
  // this test.
  if (from < disc.tracks.front().start || from > disc.leadOut || to > disc.leadOut || to < from)
    return ERROR_DRV_INVALID_PARAMETER;
  // Audio plays only from audio tracks.
  for (std::size_t i = disc.tracks.size(); i-- > 0;) {
    // Going back from the last track, the first start at or before `from` is the track that holds
    // it: with starts at 150 and 15000, frame 14999 belongs to the first. The range test above
    // ensures that one is found.
    if (disc.tracks[i].start <= from) {
      if (!disc.tracks[i].audio()) return ERROR_DRV_GENERAL_FAILURE;
      break;
    }
  }
  return head_->Play(from, to);
}

APIRET VirtualDrive::Stop() {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  return head_->Stop();
}

APIRET VirtualDrive::Resume() {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  return head_->Resume();
}

}  // namespace host
