#include "host/drive/virtual_drive.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/audio/demo_source.h"
#include "host/audio/image_source.h"
#include "host/drive/engine_channels.h"
#include "os2/red_book.h"

namespace host {
namespace {

// One handle on the drive: everything goes to the drive itself.
class VirtualDevice : public DriveDevice {
 public:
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

VirtualDrive::VirtualDrive(Source source, std::string path) : source_(source), path_(std::move(path)) {}

std::unique_ptr<VirtualDrive> VirtualDrive::Demo() {
  return std::unique_ptr<VirtualDrive>(new VirtualDrive(Source::Demo, {}));
}

std::unique_ptr<VirtualDrive> VirtualDrive::Image(std::string path) {
  return std::unique_ptr<VirtualDrive>(new VirtualDrive(Source::Image, std::move(path)));
}

std::unique_ptr<VirtualDrive> VirtualDrive::Holding(DiscToc toc) {
  std::unique_ptr<VirtualDrive> drive(new VirtualDrive(Source::Fixed, {}));
  drive->fixed_ = std::move(toc);
  return drive;
}

std::uint64_t VirtualDrive::Now() const {
  os2::ClockBackend* clock = os2::Clock();
  return clock != nullptr ? clock->NowMs() : 0;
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
      changed = fixed_ != disc_;
      if (changed) disc_ = fixed_;
      break;
    case Source::Demo: {
      if (demoOut_ && Now() - ejectedAtMs_ >= kDemoReturnMs) demoOut_ = false;
      changed = demoOut_ == disc_.has_value();
      if (changed) {
        disc_ = demoOut_ ? std::nullopt : std::optional<DiscToc>(DemoDisc());
        audio_ = disc_ ? std::make_shared<audio::DemoSource>(*disc_) : nullptr;
        titles_ = disc_ ? std::optional<DiscTitles>(DemoTitles()) : std::nullopt;
      }
      break;
    }
    case Source::Image: {
      struct stat st {};
      FileStamp stamp;
      if (stat(path_.c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.size = st.st_size;
      }
      if (ejected_ && *ejected_ == stamp) break;  // still out since the eject
      ejected_.reset();
      const bool retry = stamp.exists && !disc_ && Now() - loadedAtMs_ >= kRetryImageMs;
      if (stamp == loaded_ && !retry) break;
      loaded_ = stamp;
      loadedAtMs_ = Now();
      changed = true;
      disc_.reset();
      audio_.reset();
      titles_.reset();
      loadError_.clear();
      if (stamp.exists) {
        if (std::optional<DiscImage> image = ReadDiscImage(path_, loadError_)) {
          disc_ = image->toc;
          titles_ = TitlesFromImage(*image);
          audio_ = std::make_shared<audio::ImageSource>(std::move(image->layout));
        }
      }
      break;
    }
  }
  if (changed) {
    play_ = PlayState::Idle;
    position_ = 0;
    // Whatever the engine played belongs to the old disc.
    if (engine_) engine_->SetSource(audio_);
    engineHasSource_ = engine_ != nullptr;
  }
}

void VirtualDrive::SetAudio(audio::AudioEngine::Options options) { audioOptions_ = std::move(options); }

audio::AudioEngine& VirtualDrive::Engine() {
  if (!engine_) engine_ = std::make_unique<audio::AudioEngine>(*audioOptions_);
  if (!engineHasSource_) {
    engine_->SetSource(audio_);
    engineHasSource_ = true;
  }
  return *engine_;
}

void VirtualDrive::Advance() {
  if (play_ == PlayState::Idle) return;
  if (engine_) {
    // Audible: the head is what the listener hears, and play lasts until
    // the range's last frame has been heard.
    // Until the first frame of a new range is heard, the head is at its start.
    position_ = std::clamp(engine_->HeardFrame(), rangeStart_, rangeEnd_);
    if (play_ == PlayState::Playing && !engine_->Active()) play_ = PlayState::Idle;
    return;
  }
  if (play_ != PlayState::Playing) return;
  const std::uint64_t elapsed = Now() - playSinceMs_;
  const std::uint64_t at = playFrom_ + elapsed * FRAMES_PER_SECOND / 1000;
  if (at >= rangeEnd_) {
    position_ = rangeEnd_;
    play_ = PlayState::Idle;
  } else {
    position_ = static_cast<std::uint32_t>(at);
  }
}

void VirtualDrive::Sync() {
  UpdateTray();
  Advance();
}

std::uint32_t VirtualDrive::HeadFrames() {
  Advance();
  return position_;
}

bool VirtualDrive::IsPlayingNow() {
  Sync();
  return play_ == PlayState::Playing;
}

APIRET VirtualDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  UpdateTray();
  device = std::make_unique<VirtualDevice>(*this);
  return NO_ERROR;
}

std::optional<DiscTitles> VirtualDrive::Titles() {
  Sync();
  if (!disc_) return std::nullopt;
  return titles_;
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
    for (const DiscToc::Track& track : disc_->tracks)
      if (track.audio()) return {};
    return "no audio track";
  }
  if (ejected_ || demoOut_) return "tray open";
  if (source_ != Source::Image) return "no disc";
  if (!loaded_.exists) return path_ + ": no such file";
  return loadError_.empty() ? path_ + ": not a disc image" : loadError_;
}

APIRET VirtualDrive::Status(DriveStatus& status) {
  Sync();
  status.noDisc = !disc_;
  status.doorOpen = !disc_ && (ejected_ || demoOut_);
  status.playing = play_ == PlayState::Playing;
  return NO_ERROR;
}

APIRET VirtualDrive::Eject() {
  Sync();
  play_ = PlayState::Idle;
  position_ = 0;
  if (engine_) engine_->Stop();
  if (source_ == Source::Demo) {
    demoOut_ = true;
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
  frame = position_;
  return NO_ERROR;
}

APIRET VirtualDrive::VolumeSize(std::uint32_t& sectors) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  sectors = disc_->leadOut - LEAD_IN_FRAMES;
  return NO_ERROR;
}

APIRET VirtualDrive::SetChannels(const ChannelControl& channels) {
  Sync();
  channels_ = channels;
  if (audioOptions_) Engine().SetChannels(GainsOf(channels));
  return NO_ERROR;
}

APIRET VirtualDrive::QueryChannels(ChannelControl& channels) {
  Sync();
  channels = channels_;
  return NO_ERROR;
}

APIRET VirtualDrive::DiscInfo(DiscSummary& answer) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  answer.firstTrack = static_cast<std::uint8_t>(disc_->firstTrack);
  answer.lastTrack = static_cast<std::uint8_t>(disc_->firstTrack + static_cast<int>(disc_->tracks.size()) - 1);
  answer.leadOut = disc_->leadOut;
  return NO_ERROR;
}

APIRET VirtualDrive::TrackInfo(std::uint8_t track, TrackSummary& answer) {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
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
  if (from < disc.tracks.front().start || from > disc.leadOut || to > disc.leadOut || to < from)
    return ERROR_DRV_INVALID_PARAMETER;
  // Audio plays only from audio tracks.
  for (std::size_t i = disc.tracks.size(); i-- > 0;) {
    if (disc.tracks[i].start <= from) {
      if (!disc.tracks[i].audio()) return ERROR_DRV_GENERAL_FAILURE;
      break;
    }
  }
  position_ = from;
  rangeStart_ = from;
  rangeEnd_ = to;
  playFrom_ = from;
  playSinceMs_ = Now();
  play_ = from < to ? PlayState::Playing : PlayState::Idle;
  if (audioOptions_) {
    if (play_ == PlayState::Playing)
      Engine().Play(from, to);
    else if (engine_)
      engine_->Stop();
  }
  return NO_ERROR;
}

APIRET VirtualDrive::Stop() {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  // The first stop pauses (resume goes on from there); a second one ends play.
  if (play_ == PlayState::Playing) {
    play_ = PlayState::Paused;
    if (engine_) engine_->Pause();
  } else if (play_ == PlayState::Paused) {
    play_ = PlayState::Idle;
    if (engine_) engine_->Stop();
  }
  return NO_ERROR;
}

APIRET VirtualDrive::Resume() {
  Sync();
  if (!disc_) return ERROR_DRV_NOT_READY;
  if (play_ == PlayState::Paused) {
    play_ = PlayState::Playing;
    playFrom_ = position_;
    playSinceMs_ = Now();
    if (engine_) engine_->Resume();
    return NO_ERROR;
  }
  return play_ == PlayState::Playing ? NO_ERROR : ERROR_DRV_GENERAL_FAILURE;
}

}  // namespace host
