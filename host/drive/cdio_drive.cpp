#include "host/drive/cdio_drive.h"

#include <cdio/cdio.h>
// after cdio.h, whose types it uses
#include <cdio/audio.h>
#include <cdio/mmc.h>
#include <cdio/util.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/image/cdio_open.h"
#include "os2/little_endian.h"
#include "os2/red_book.h"

namespace host {
namespace {

constexpr std::uint32_t kLeadIn = 150;

std::uint32_t RedBookOf(const msf_t& msf) {
  return static_cast<std::uint32_t>(cdio_from_bcd8(msf.m)) << 16 |
         static_cast<std::uint32_t>(cdio_from_bcd8(msf.s)) << 8 | cdio_from_bcd8(msf.f);
}

msf_t MsfOf(std::uint32_t redBook) {
  msf_t msf;
  msf.m = cdio_to_bcd8(static_cast<std::uint8_t>(redBook >> 16));
  msf.s = cdio_to_bcd8(static_cast<std::uint8_t>(redBook >> 8));
  msf.f = cdio_to_bcd8(static_cast<std::uint8_t>(redBook));
  return msf;
}

bool IsDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

class CdioHandle : public os2::CdromDevice {
 public:
  CdioHandle(std::string path, CdIo_t* cdio, int fd) : path_(std::move(path)), cdio_(cdio), fd_(fd) {}
  ~CdioHandle() override {
    if (cdio_ != nullptr) cdio_destroy(cdio_);
    if (fd_ >= 0) close(fd_);
  }

  APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
               ULONG dataLength) override {
    const auto* p = static_cast<const std::uint8_t*>(params);
    auto* d = static_cast<std::uint8_t*>(data);
    if (paramLength < 4 || std::memcmp(p, "CD01", 4) != 0) return ERROR_INVALID_PARAMETER;
    if (category == IOCTL_CDROMDISK) return Disk(function, p, paramLength, d, dataLength);
    if (category == IOCTL_CDROMAUDIO) return Audio(function, p, paramLength, d, dataLength);
    return ERROR_INVALID_FUNCTION;
  }

 private:
  bool NoDisc() const {
    if (fd_ < 0) return false;
    const int status = ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    return status == CDS_NO_DISC || status == CDS_TRAY_OPEN;
  }

  bool HasToc() const { return cdio_get_first_track_num(cdio_) != CDIO_INVALID_TRACK; }

  APIRET Disk(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data, ULONG dataLength) {
    switch (function) {
      case CDROMDISK_DEVICESTATUS: {
        if (dataLength < 4) return ERROR_INVALID_PARAMETER;
        std::uint32_t status = CDSTATUS_RAW_READ | CDSTATUS_AUDIO_SUPPORT | CDSTATUS_REDBOOK;
        if (NoDisc()) {
          status |= CDSTATUS_NO_DISC;
        } else {
          cdio_subchannel_t sub;
          std::memset(&sub, 0, sizeof sub);
          if (cdio_audio_read_subchannel(cdio_, &sub) == DRIVER_OP_SUCCESS &&
              sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY)
            status |= CDSTATUS_PLAYING;
        }
        PutLe32(data, status);
        return NO_ERROR;
      }
      case CDROMDISK_EJECTDISK: {
        // Images have no tray. A drive is ejected by its path, so that our own
        // handle stays valid until it is closed.
        if (fd_ < 0) return ERROR_DRV_UNKNOWN_COMMAND;
        return FromCdioResult(cdio_eject_media_drive(path_.c_str()));
      }
      case CDROMDISK_GETSECTORSIZE: {
        if (dataLength < 2) return ERROR_INVALID_PARAMETER;
        if (NoDisc()) return ERROR_DRV_NOT_READY;
        int size = fd_ >= 0 ? mmc_get_blocksize(cdio_) : -1;
        if (size <= 0 || size > 0xFFFF) size = 2048;
        data[0] = static_cast<std::uint8_t>(size);
        data[1] = static_cast<std::uint8_t>(size >> 8);
        return NO_ERROR;
      }
      case CDROMDISK_GETHEADLOC: {
        if (dataLength < 4 || paramLength < 5) return ERROR_INVALID_PARAMETER;
        cdio_subchannel_t sub;
        std::memset(&sub, 0, sizeof sub);
        const APIRET rc = FromCdioResult(cdio_audio_read_subchannel(cdio_, &sub));
        if (rc != NO_ERROR) return rc;
        const std::uint32_t at = RedBookOf(sub.abs_addr);
        const std::uint32_t frames = FramesOfRedBook(at);
        PutLe32(data, params[4] == 1 ? at : frames - std::min(frames, kLeadIn));
        return NO_ERROR;
      }
      case CDROMDISK_GETVOLUMESIZE: {
        if (dataLength < 4) return ERROR_INVALID_PARAMETER;
        if (!HasToc()) return ERROR_DRV_NOT_READY;
        const lsn_t last = cdio_get_disc_last_lsn(cdio_);
        if (last == CDIO_INVALID_LSN) return ERROR_DRV_GENERAL_FAILURE;
        PutLe32(data, static_cast<std::uint32_t>(last));
        return NO_ERROR;
      }
      default:
        return ERROR_DRV_UNKNOWN_COMMAND;
    }
  }

  APIRET Audio(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data, ULONG dataLength) {
    switch (function) {
      case CDROMAUDIO_SETCHANNELCTRL: {
        if (dataLength < 8) return ERROR_INVALID_PARAMETER;
        cdio_audio_volume_t volume;
        for (int i = 0; i < 4; ++i) volume.level[i] = data[2 * i + 1];
        return FromCdioResult(cdio_audio_set_volume(cdio_, &volume));
      }
      case CDROMAUDIO_GETCHANNEL: {
        if (dataLength < 8) return ERROR_INVALID_PARAMETER;
        cdio_audio_volume_t volume;
        std::memset(&volume, 0, sizeof volume);
        const APIRET rc = FromCdioResult(cdio_audio_get_volume(cdio_, &volume));
        if (rc != NO_ERROR) return rc;
        // The drive's routing is not read back: the straight one is reported.
        for (int i = 0; i < 4; ++i) {
          data[2 * i] = static_cast<std::uint8_t>(i);
          data[2 * i + 1] = volume.level[i];
        }
        return NO_ERROR;
      }
      case CDROMAUDIO_PLAYAUDIO: {
        if (paramLength < 13) return ERROR_INVALID_PARAMETER;
        std::uint32_t start = Le32(params + 5);
        std::uint32_t end = Le32(params + 9);
        if (params[4] != 1) {
          start = RedBookOfFrames(start + kLeadIn);
          end = RedBookOfFrames(end + kLeadIn);
        }
        msf_t from = MsfOf(start);
        msf_t to = MsfOf(end);
        return FromCdioResult(cdio_audio_play_msf(cdio_, &from, &to));
      }
      case CDROMAUDIO_STOPAUDIO:
        // A pause, so that resume goes on from the same place.
        return FromCdioResult(cdio_audio_pause(cdio_));
      case CDROMAUDIO_RESUMEAUDIO:
        return FromCdioResult(cdio_audio_resume(cdio_));
      case CDROMAUDIO_GETAUDIODISK: {
        if (dataLength < 6) return ERROR_INVALID_PARAMETER;
        if (NoDisc()) return ERROR_DRV_NOT_READY;
        const track_t first = cdio_get_first_track_num(cdio_);
        const track_t last = cdio_get_last_track_num(cdio_);
        // No table of contents: the lead-out would read 00:00:00 "successfully".
        if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK) return ERROR_DRV_NOT_READY;
        msf_t leadOut;
        if (!cdio_get_track_msf(cdio_, CDIO_CDROM_LEADOUT_TRACK, &leadOut)) return ERROR_DRV_GENERAL_FAILURE;
        data[0] = first;
        data[1] = last;
        PutLe32(data + 2, RedBookOf(leadOut));
        return NO_ERROR;
      }
      case CDROMAUDIO_GETAUDIOTRACK: {
        if (dataLength < 5 || paramLength < 5) return ERROR_INVALID_PARAMETER;
        if (!HasToc()) return ERROR_DRV_NOT_READY;
        const track_t track = params[4];
        if (track < cdio_get_first_track_num(cdio_) || track > cdio_get_last_track_num(cdio_))
          return ERROR_DRV_INVALID_PARAMETER;
        msf_t start;
        if (!cdio_get_track_msf(cdio_, track, &start)) return ERROR_DRV_GENERAL_FAILURE;
        std::uint8_t control = 0;
        if (cdio_get_track_format(cdio_, track) != TRACK_FORMAT_AUDIO) control |= 0x4;
        if (cdio_get_track_preemphasis(cdio_, track) == CDIO_TRACK_FLAG_TRUE) control |= 0x1;
        if (cdio_get_track_copy_permit(cdio_, track) == CDIO_TRACK_FLAG_TRUE) control |= 0x2;
        if (cdio_get_track_channels(cdio_, track) == 4) control |= 0x8;
        PutLe32(data, RedBookOf(start));
        data[4] = static_cast<std::uint8_t>(control << 4 | 0x01);
        return NO_ERROR;
      }
      default:
        return ERROR_DRV_UNKNOWN_COMMAND;
    }
  }

  std::string path_;
  CdIo_t* cdio_;
  int fd_;
};

}  // namespace

APIRET FromCdioResult(int code) {
  switch (code) {
    case DRIVER_OP_SUCCESS:
      return NO_ERROR;
    case DRIVER_OP_UNSUPPORTED:
      return ERROR_DRV_UNKNOWN_COMMAND;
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

APIRET CdioDrive::Open(std::unique_ptr<os2::CdromDevice>& device) {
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
  device = std::make_unique<CdioHandle>(path_, cdio, fd);
  return NO_ERROR;
}

}  // namespace host
