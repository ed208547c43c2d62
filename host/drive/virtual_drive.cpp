#include "host/drive/virtual_drive.h"

#include "os2/little_endian.h"
#include "os2/red_book.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>

namespace host {
namespace {

bool ValidRedBook(std::uint32_t a) { return ((a >> 8) & 0xFF) < 60 && (a & 0xFF) < 75 && (a >> 24) == 0; }

bool SignatureOk(const std::uint8_t* params, ULONG length) {
  return length >= 4 && std::memcmp(params, "CD01", 4) == 0;
}

// One handle on the drive: everything goes to the drive itself.
class Handle : public os2::CdromDevice {
 public:
  explicit Handle(VirtualDrive& drive) : drive_(drive) {}
  APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
               ULONG dataLength) override {
    return drive_.Request(category, function, params, paramLength, data, dataLength);
  }

 private:
  VirtualDrive& drive_;
};

}  // namespace

VirtualDrive::VirtualDrive(Source source, std::string path) : source_(source), path_(std::move(path)) {}

VirtualDrive::~VirtualDrive() {
  if (trace_ != nullptr) std::fclose(trace_);
}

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

void VirtualDrive::SetFaults(const DriveFaults& faults) {
  faults_ = faults;
  random_.seed(faults.seed);
}

void VirtualDrive::SetTrace(const std::string& path) {
  if (trace_ != nullptr) std::fclose(trace_);
  trace_ = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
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
      if (changed) disc_ = demoOut_ ? std::nullopt : std::optional<DiscToc>(DemoDisc());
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
      if (stamp == loaded_) break;
      loaded_ = stamp;
      changed = true;
      disc_.reset();
      if (stamp.exists) {
        std::string error;
        disc_ = LoadDiscImage(path_, error);
      }
      break;
    }
  }
  if (changed) {
    play_ = Play::Idle;
    position_ = 0;
  }
}

void VirtualDrive::Advance() {
  if (play_ != Play::Playing) return;
  const std::uint64_t elapsed = Now() - playSinceMs_;
  const std::uint64_t at = playFrom_ + elapsed * 75 / 1000;
  if (at >= rangeEnd_) {
    position_ = rangeEnd_;
    play_ = Play::Idle;
  } else {
    position_ = static_cast<std::uint32_t>(at);
  }
}

std::uint32_t VirtualDrive::HeadFrames() {
  Advance();
  return position_;
}

bool VirtualDrive::IsPlayingNow() {
  UpdateTray();
  Advance();
  return play_ == Play::Playing;
}

bool VirtualDrive::Faulty() {
  if (faults_.stallMs > 0) {
    if (os2::ClockBackend* clock = os2::Clock()) clock->Sleep(static_cast<ULONG>(faults_.stallMs));
  }
  if (faults_.failPercent <= 0) return false;
  return static_cast<int>(random_() % 100) < faults_.failPercent;
}

void VirtualDrive::Trace(const char* what, ULONG category, ULONG function) {
  if (trace_ == nullptr) return;
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::fprintf(trace_, "%lld %s %02x %02x\n", static_cast<long long>(us), what, static_cast<unsigned>(category),
               static_cast<unsigned>(function));
  std::fflush(trace_);
}

APIRET VirtualDrive::Open(std::unique_ptr<os2::CdromDevice>& device) {
  Trace("open", 0, 0);
  if (Faulty()) return ERROR_NOT_READY;
  UpdateTray();
  device = std::make_unique<Handle>(*this);
  return NO_ERROR;
}

APIRET VirtualDrive::Request(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
                             ULONG dataLength) {
  Trace("ioctl", category, function);
  const auto* p = static_cast<const std::uint8_t*>(params);
  auto* d = static_cast<std::uint8_t*>(data);
  if (!SignatureOk(p, paramLength)) return ERROR_INVALID_PARAMETER;
  if (Faulty()) return ERROR_DRV_GENERAL_FAILURE;
  UpdateTray();
  Advance();
  if (category == IOCTL_CDROMDISK) return Disk(function, p, paramLength, d, dataLength);
  if (category == IOCTL_CDROMAUDIO) return Audio(function, p, paramLength, d, dataLength);
  return ERROR_INVALID_FUNCTION;
}

APIRET VirtualDrive::Disk(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data,
                          ULONG dataLength) {
  switch (function) {
    case CDROMDISK_DEVICESTATUS: {
      if (dataLength < 4) return ERROR_INVALID_PARAMETER;
      std::uint32_t status = CDSTATUS_RAW_READ | CDSTATUS_AUDIO_SUPPORT | CDSTATUS_REDBOOK;
      if (!disc_) status |= CDSTATUS_NO_DISC | ((ejected_ || demoOut_) ? CDSTATUS_DOOR_OPEN : 0);
      if (play_ == Play::Playing) status |= CDSTATUS_PLAYING;
      PutLe32(data, status);
      return NO_ERROR;
    }
    case CDROMDISK_EJECTDISK:
      play_ = Play::Idle;
      position_ = 0;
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
    default:
      break;
  }
  if (!disc_) return ERROR_DRV_NOT_READY;
  switch (function) {
    case CDROMDISK_GETSECTORSIZE:
      if (dataLength < 2) return ERROR_INVALID_PARAMETER;
      data[0] = 2048 & 0xFF;
      data[1] = 2048 >> 8;
      return NO_ERROR;
    case CDROMDISK_GETHEADLOC: {
      if (dataLength < 4 || paramLength < 5) return ERROR_INVALID_PARAMETER;
      const std::uint32_t at = position_;
      PutLe32(data, params[4] == 1 ? RedBookOfFrames(at) : at - std::min(at, kLeadInFrames));
      return NO_ERROR;
    }
    case CDROMDISK_GETVOLUMESIZE:
      if (dataLength < 4) return ERROR_INVALID_PARAMETER;
      PutLe32(data, disc_->leadOut - kLeadInFrames);
      return NO_ERROR;
    default:
      return ERROR_DRV_UNKNOWN_COMMAND;
  }
}

APIRET VirtualDrive::Audio(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data,
                           ULONG dataLength) {
  switch (function) {
    case CDROMAUDIO_SETCHANNELCTRL:
      if (dataLength < 8) return ERROR_INVALID_PARAMETER;
      std::memcpy(channels_, data, sizeof channels_);
      return NO_ERROR;
    case CDROMAUDIO_GETCHANNEL:
      if (dataLength < 8) return ERROR_INVALID_PARAMETER;
      std::memcpy(data, channels_, sizeof channels_);
      return NO_ERROR;
    default:
      break;
  }
  if (!disc_) return ERROR_DRV_NOT_READY;
  const DiscToc& disc = *disc_;
  switch (function) {
    case CDROMAUDIO_GETAUDIODISK:
      if (dataLength < 6) return ERROR_INVALID_PARAMETER;
      data[0] = static_cast<std::uint8_t>(disc.firstTrack);
      data[1] = static_cast<std::uint8_t>(disc.firstTrack + static_cast<int>(disc.tracks.size()) - 1);
      PutLe32(data + 2, RedBookOfFrames(disc.leadOut));
      return NO_ERROR;
    case CDROMAUDIO_GETAUDIOTRACK: {
      if (dataLength < 5 || paramLength < 5) return ERROR_INVALID_PARAMETER;
      const int index = params[4] - disc.firstTrack;
      if (index < 0 || index >= static_cast<int>(disc.tracks.size())) return ERROR_DRV_INVALID_PARAMETER;
      const DiscToc::Track& track = disc.tracks[static_cast<std::size_t>(index)];
      PutLe32(data, RedBookOfFrames(track.start));
      data[4] = static_cast<std::uint8_t>(track.control << 4 | 0x01);
      return NO_ERROR;
    }
    case CDROMAUDIO_PLAYAUDIO: {
      if (paramLength < 13) return ERROR_INVALID_PARAMETER;
      const std::uint32_t startRaw = Le32(params + 5);
      const std::uint32_t endRaw = Le32(params + 9);
      std::uint32_t start = 0;
      std::uint32_t end = 0;
      if (params[4] == 1) {
        if (!ValidRedBook(startRaw) || !ValidRedBook(endRaw)) return ERROR_DRV_INVALID_PARAMETER;
        start = FramesOfRedBook(startRaw);
        end = FramesOfRedBook(endRaw);
      } else {
        start = startRaw + kLeadInFrames;
        end = endRaw + kLeadInFrames;
      }
      if (start < disc.tracks.front().start || start > disc.leadOut || end > disc.leadOut || end < start)
        return ERROR_DRV_INVALID_PARAMETER;
      // Audio plays only from audio tracks.
      for (std::size_t i = disc.tracks.size(); i-- > 0;) {
        if (disc.tracks[i].start <= start) {
          if (!disc.tracks[i].audio()) return ERROR_DRV_GENERAL_FAILURE;
          break;
        }
      }
      position_ = start;
      rangeEnd_ = end;
      playFrom_ = start;
      playSinceMs_ = Now();
      play_ = start < end ? Play::Playing : Play::Idle;
      return NO_ERROR;
    }
    case CDROMAUDIO_STOPAUDIO:
      // The first stop pauses (resume goes on from there); a second one ends play.
      if (play_ == Play::Playing)
        play_ = Play::Paused;
      else if (play_ == Play::Paused)
        play_ = Play::Idle;
      return NO_ERROR;
    case CDROMAUDIO_RESUMEAUDIO:
      if (play_ == Play::Paused) {
        play_ = Play::Playing;
        playFrom_ = position_;
        playSinceMs_ = Now();
        return NO_ERROR;
      }
      return play_ == Play::Playing ? NO_ERROR : ERROR_DRV_GENERAL_FAILURE;
    default:
      return ERROR_DRV_UNKNOWN_COMMAND;
  }
}

}  // namespace host
