#include "host/drive/cdio_drive.h"

// after cdio.h, whose types they use
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/util.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/drive/cdio_open.h"
#include "os2/red_book.h"

namespace host {
namespace {

std::uint32_t FramesOf(const msf_t& msf) {
  return cdio_from_bcd8(msf.m) * FRAMES_PER_MINUTE + cdio_from_bcd8(msf.s) * FRAMES_PER_SECOND + cdio_from_bcd8(msf.f);
}

msf_t MsfOf(std::uint32_t frames) {
  const std::uint32_t redBook = RedBookOfFrames(frames);
  msf_t msf;
  msf.m = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookMinute(redBook)));
  msf.s = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookSecond(redBook)));
  msf.f = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookFrame(redBook)));
  return msf;
}

bool IsDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

void IgnoreLog(cdio_log_level_t, const char*) {}

class CdioDevice : public DriveDevice {
 public:
  CdioDevice(std::string path, CdIo_t* cdio, int fd) : path_(std::move(path)), cdio_(cdio), fd_(fd) {}
  ~CdioDevice() override {
    if (cdio_ != nullptr) cdio_destroy(cdio_);
    if (fd_ >= 0) close(fd_);
  }
  CdioDevice(const CdioDevice&) = delete;
  CdioDevice& operator=(const CdioDevice&) = delete;

  APIRET Status(DriveStatus& status) override {
    status.noDisc = NoDisc();
    if (!status.noDisc) {
      cdio_subchannel_t sub;
      std::memset(&sub, 0, sizeof sub);
      status.playing =
          cdio_audio_read_subchannel(cdio_, &sub) == DRIVER_OP_SUCCESS && sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY;
    }
    return NO_ERROR;
  }

  APIRET Eject() override {
    // Images have no tray. A drive is ejected by its path, so that our own
    // handle stays valid until it is closed.
    if (fd_ < 0) return kNotSupported;
    return FromCdioResult(cdio_eject_media_drive(path_.c_str()));
  }

  APIRET SectorSize(std::uint16_t& bytes) override {
    if (NoDisc()) return ERROR_DRV_NOT_READY;
    int size = fd_ >= 0 ? mmc_get_blocksize(cdio_) : -1;
    if (size <= 0 || size > 0xFFFF) size = 2048;
    bytes = static_cast<std::uint16_t>(size);
    return NO_ERROR;
  }

  APIRET HeadLocation(std::uint32_t& frame) override {
    cdio_subchannel_t sub;
    std::memset(&sub, 0, sizeof sub);
    const APIRET rc = FromCdioResult(cdio_audio_read_subchannel(cdio_, &sub));
    if (rc != NO_ERROR) return rc;
    frame = FramesOf(sub.abs_addr);
    return NO_ERROR;
  }

  APIRET VolumeSize(std::uint32_t& sectors) override {
    if (!HasToc()) return ERROR_DRV_NOT_READY;
    const lsn_t last = cdio_get_disc_last_lsn(cdio_);
    if (last == CDIO_INVALID_LSN) return ERROR_DRV_GENERAL_FAILURE;
    sectors = static_cast<std::uint32_t>(last);
    return NO_ERROR;
  }

  APIRET SetChannels(const ChannelControl& channels) override {
    // The kernel keeps the drive's own routing: only the levels are set.
    cdio_audio_volume_t volume;
    for (int i = 0; i < 4; ++i) volume.level[i] = channels.volume[i];
    return FromCdioResult(cdio_audio_set_volume(cdio_, &volume));
  }

  APIRET QueryChannels(ChannelControl& channels) override {
    cdio_audio_volume_t volume;
    std::memset(&volume, 0, sizeof volume);
    const APIRET rc = FromCdioResult(cdio_audio_get_volume(cdio_, &volume));
    if (rc != NO_ERROR) return rc;
    // The drive's routing is not read back: the straight one is reported.
    for (int i = 0; i < 4; ++i) {
      channels.input[i] = static_cast<std::uint8_t>(i);
      channels.volume[i] = volume.level[i];
    }
    return NO_ERROR;
  }

  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    msf_t start = MsfOf(from);
    msf_t end = MsfOf(to);
    return FromCdioResult(cdio_audio_play_msf(cdio_, &start, &end));
  }

  // A pause, so that resume goes on from the same place.
  APIRET Stop() override { return FromCdioResult(cdio_audio_pause(cdio_)); }
  APIRET Resume() override { return FromCdioResult(cdio_audio_resume(cdio_)); }

  APIRET DiscInfo(DiscSummary& disc) override {
    if (NoDisc()) return ERROR_DRV_NOT_READY;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t last = cdio_get_last_track_num(cdio_);
    // No table of contents: the lead-out would read 00:00:00 "successfully".
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK) return ERROR_DRV_NOT_READY;
    msf_t leadOut;
    if (!cdio_get_track_msf(cdio_, CDIO_CDROM_LEADOUT_TRACK, &leadOut)) return ERROR_DRV_GENERAL_FAILURE;
    disc.firstTrack = first;
    disc.lastTrack = last;
    disc.leadOut = FramesOf(leadOut);
    return NO_ERROR;
  }

  APIRET TrackInfo(std::uint8_t track, TrackSummary& answer) override {
    if (!HasToc()) return ERROR_DRV_NOT_READY;
    if (track < cdio_get_first_track_num(cdio_) || track > cdio_get_last_track_num(cdio_))
      return ERROR_DRV_INVALID_PARAMETER;
    msf_t start;
    if (!cdio_get_track_msf(cdio_, track, &start)) return ERROR_DRV_GENERAL_FAILURE;
    answer.start = FramesOf(start);
    answer.control = TrackControl(cdio_get_track_format(cdio_, track), cdio_get_track_copy_permit(cdio_, track),
                                  cdio_get_track_preemphasis(cdio_, track), cdio_get_track_channels(cdio_, track));
    return NO_ERROR;
  }

 private:
  bool NoDisc() const {
    if (fd_ < 0) return false;
    const int status = ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    return status == CDS_NO_DISC || status == CDS_TRAY_OPEN;
  }

  bool HasToc() const { return cdio_get_first_track_num(cdio_) != CDIO_INVALID_TRACK; }

  std::string path_;
  CdIo_t* cdio_;
  int fd_;
};

}  // namespace

void QuietLibcdio() { cdio_log_set_handler(IgnoreLog); }

std::uint8_t TrackControl(track_format_t format, track_flag_t copyPermit, track_flag_t preemphasis, int channels) {
  std::uint8_t control = 0;
  if (format != TRACK_FORMAT_AUDIO) control |= TRACK_CONTROL_DATA;
  if (preemphasis == CDIO_TRACK_FLAG_TRUE) control |= TRACK_CONTROL_PREEMPHASIS;
  if (copyPermit == CDIO_TRACK_FLAG_TRUE) control |= TRACK_CONTROL_COPY_PERMITTED;
  if (channels == 4) control |= TRACK_CONTROL_FOUR_CHANNEL;
  return control;
}

APIRET FromCdioResult(int code) {
  switch (code) {
    case DRIVER_OP_SUCCESS:
      return NO_ERROR;
    case DRIVER_OP_UNSUPPORTED:
      return kNotSupported;
    case DRIVER_OP_UNINIT:
    case DRIVER_OP_NO_DRIVER:
      return ERROR_DRV_NOT_READY;
    case DRIVER_OP_NOT_PERMITTED:
      return ERROR_ACCESS_DENIED;
    case DRIVER_OP_BAD_PARAMETER:
    case DRIVER_OP_BAD_POINTER:
      return ERROR_DRV_INVALID_PARAMETER;
    case DRIVER_OP_ERROR:
    default:
      return ERROR_DRV_GENERAL_FAILURE;
  }
}

APIRET FromErrno(int error) {
  switch (error) {
    case 0:
      return NO_ERROR;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return ERROR_INVALID_DRIVE;
    case ENOMEDIUM:
    case EBUSY:
    case EAGAIN:
      return ERROR_NOT_READY;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_DRV_GENERAL_FAILURE;
  }
}

std::string CdioDrive::Reason() {
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM)
      return "permission denied on " + path_ + " (is your user in the cdrom group?)";
    if (error == ENOENT || error == ENODEV || error == ENXIO) return path_ + ": no such drive";
    return path_ + ": " + std::strerror(error);
  }
  std::string reason;
  const int drive = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  if (drive == CDS_TRAY_OPEN) {
    reason = "tray open";
  } else if (drive == CDS_NO_DISC) {
    reason = "no disc";
  } else if (drive == CDS_DISC_OK) {
    const int disc = ioctl(fd, CDROM_DISC_STATUS, 0);
    if (disc == CDS_DATA_1 || disc == CDS_DATA_2 || disc == CDS_XA_2_1 || disc == CDS_XA_2_2)
      reason = "a data disc";
    else if (disc == CDS_NO_INFO)
      reason = "the disc cannot be read";
  } else if (drive == CDS_DRIVE_NOT_READY) {
    reason = "drive not ready";
  }
  close(fd);
  return reason;
}

std::optional<DiscTitles> CdioDrive::Titles() {
  CdIo_t* cdio = OpenCdio(path_, IsDevice(path_) ? DRIVER_DEVICE : DRIVER_UNKNOWN);
  if (cdio == nullptr) return std::nullopt;
  std::optional<DiscTitles> titles;
  if (const cdtext_t* text = cdio_get_cdtext(cdio)) titles = TitlesFromCdText(text);
  cdio_destroy(cdio);
  return titles;
}

CdioDrive::CdioDrive(std::string path) : path_(std::move(path)) { QuietLibcdio(); }

APIRET CdioDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  int fd = -1;
  const bool isDevice = IsDevice(path_);
  if (isDevice) {
    fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
  } else if (access(path_.c_str(), R_OK) != 0) {
    return FromErrno(errno);
  }
  CdIo_t* cdio = OpenCdio(path_, isDevice ? DRIVER_DEVICE : DRIVER_UNKNOWN);
  if (cdio == nullptr) {
    if (fd >= 0) close(fd);
    return ERROR_NOT_READY;
  }
  device = std::make_unique<CdioDevice>(path_, cdio, fd);
  return NO_ERROR;
}

}  // namespace host
