/*
 * Answers the Linux CD-ROM, SCSI generic and block device ioctls from a DriveModel, filling the
 * caller's kernel structures. DeviceIoctl first turns away a null pointer where a request needs
 * one, then answers directly or through a helper; a failure is -1 with an errno value in error.
 * CDROM_SEND_PACKET and SG_IO both end in RunCommand but report its sense data differently.
 * ReachesDrive, WaitsForReady and KindOfIoctl classify the same request numbers without running
 * them, so a new request has to be considered in each of them as well.
 */
#include "fakecd/cdrom_ioctls.h"

#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "fakecd/mmc_commands.h"

namespace fakecd {
namespace {

// These bits must agree with what DeviceIoctl does. The disc-changer and DVD bits are absent,
// which matches the single slot it reports and the ENOSYS it gives for the DVD requests.
constexpr int kCapabilities = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
                              CDC_MCN | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS |
                              CDC_GENERIC_PACKET;
constexpr int kSgVersion = 30527;
constexpr unsigned short kDriverSense = 0x08;  // the driver status that says sense data came back

// Returning -1 here lets a caller set the errno value and leave in one statement.
int Fail(int& error, int value) {
  error = value;
  return -1;
}

// Good sense gives 0 and leaves error untouched, so a helper can end with this call whether the
// drive action worked or not.
int FailWith(int& error, const Sense& sense) { return sense.ok() ? 0 : Fail(error, ErrnoOf(sense)); }

// Splits a frame count at 75 frames a second: 10000 frames are 133 seconds and 25 frames, which
// gives 2:13:25. No lead-in is added or removed here.
void ToMsf(std::uint32_t frames, cdrom_msf0& msf) {
  msf.minute = static_cast<std::uint8_t>(frames / (60 * FRAMES_PER_SECOND));
  msf.second = static_cast<std::uint8_t>(frames / FRAMES_PER_SECOND % 60);
  msf.frame = static_cast<std::uint8_t>(frames % FRAMES_PER_SECOND);
}

// The inverse of ToMsf: 0:2:0 gives 150. The fields are not range-checked, so a second of 60 or
// more simply carries into the total.
std::uint32_t FramesOf(const cdrom_msf0& msf) {
  return (msf.minute * 60u + msf.second) * FRAMES_PER_SECOND + msf.frame;
}

// An address the way the kernel hands it back: it reads MSF from the drive
// and, when LBA was asked for, takes the 150 frames before track 1 off, the
// relative address of the sub-channel included.
void SetAddress(cdrom_addr& address, std::uint32_t frames, std::uint8_t format) {
  // For LBA, absolute frame 150 becomes 0, and a relative address of 10 becomes -140, hence the
  // signed subtraction. Any other format is written as MSF, so callers check it with KnownFormat
  // first.
  if (format == CDROM_LBA)
    address.lba = static_cast<int>(frames) - static_cast<int>(LEAD_IN_FRAMES);
  else
    ToMsf(frames, address.msf);
}

bool KnownFormat(std::uint8_t format) { return format == CDROM_MSF || format == CDROM_LBA; }

// With first track 1 and 12 tracks this gives 12. The last number follows from the count, so track
// numbers must run without gaps.
int LastTrack(const host::DiscImage& disc) {
  return disc.toc.firstTrack + static_cast<int>(disc.toc.tracks.size()) - 1;
}

int DriveStatus(const DriveModel& drive) {
  // Spinning up is tested before the disc, so a disc that is already in the drive still reads as
  // not ready until the spin-up ends.
  if (drive.SpinningUp()) return CDS_DRIVE_NOT_READY;
  if (drive.disc() != nullptr) return CDS_DISC_OK;
  return drive.trayOpen() ? CDS_TRAY_OPEN : CDS_NO_DISC;
}

int DiscStatus(const DriveModel& drive) {
  // Without a disc the answer is a drive status code, so the caller sees an open tray or an empty
  // drive instead of a disc type.
  if (drive.disc() == nullptr) return DriveStatus(drive);
  const auto& tracks = drive.disc()->toc.tracks;
  const auto audio = std::count_if(tracks.begin(), tracks.end(), [](const auto& t) { return t.audio(); });
  // One data track among audio tracks is enough for CDS_MIXED; CDS_DATA_1 needs a disc without a
  // single audio track.
  if (audio == static_cast<std::ptrdiff_t>(tracks.size())) return CDS_AUDIO;
  return audio > 0 ? CDS_MIXED : CDS_DATA_1;
}

int ReadTocEntry(DriveModel& drive, cdrom_tocentry& entry, int& error) {
  // The format is checked before the drive, so a bad one gives EINVAL even with no disc in. disc()
  // is dereferenced only once Ready() has passed.
  if (!KnownFormat(entry.cdte_format)) return Fail(error, EINVAL);
  if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
  const host::DiscImage& disc = *drive.disc();
  std::uint32_t start = 0;
  std::uint8_t control = 0;
  if (entry.cdte_track == CDROM_LEADOUT) {
    start = disc.toc.leadOut;
    // The lead-out has no control bits of its own in the image, so it takes those of the last
    // track.
    control = disc.toc.tracks.back().control;
  } else {
    // Track numbers count from the disc's first track: if that is 1, track 3 is index 2. The
    // subtraction is signed so that a number below the first track turns negative and is refused.
    const int index = entry.cdte_track - disc.toc.firstTrack;
    if (index < 0 || index >= static_cast<int>(disc.toc.tracks.size())) return FailWith(error, kInvalidField);
    start = disc.toc.tracks[static_cast<std::size_t>(index)].start;
    control = disc.toc.tracks[static_cast<std::size_t>(index)].control;
  }
  entry.cdte_adr = 1;
  entry.cdte_ctrl = control & 0x0F;
  // Bit 2 of the control nibble marks a data track, so control 4 gives data mode 1 and control 0
  // gives 0.
  entry.cdte_datamode = (control & 0x04) != 0 ? 1 : 0;
  SetAddress(entry.cdte_addr, start, entry.cdte_format);
  return 0;
}

int SubChannel(DriveModel& drive, cdrom_subchnl& q, int& error) {
  if (!KnownFormat(q.cdsc_format)) return Fail(error, EINVAL);
  if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
  // One reading supplies all the fields, so status, track and both addresses describe the same
  // moment.
  const Position position = drive.ReadPosition();
  q.cdsc_audiostatus = static_cast<std::uint8_t>(position.status);
  q.cdsc_adr = 1;
  q.cdsc_ctrl = position.control & 0x0F;
  q.cdsc_trk = position.track;
  q.cdsc_ind = position.index;
  SetAddress(q.cdsc_absaddr, position.absolute, q.cdsc_format);
  SetAddress(q.cdsc_reladdr, position.relative, q.cdsc_format);
  return 0;
}

// What the kernel does when the drive has no PLAY AUDIO TRACK/INDEX: play
// from the first track's start to the start of the track after the last.
int PlayTrackIndex(DriveModel& drive, const cdrom_ti& ti, int& error) {
  if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
  const host::DiscImage& disc = *drive.disc();
  const int first = ti.cdti_trk0 - disc.toc.firstTrack;
  const int count = static_cast<int>(disc.toc.tracks.size());
  // Only the track numbers count; the index fields of the request are not looked at. A last track
  // before the first one is refused, while one beyond the disc is cut back below.
  if (first < 0 || first >= count || ti.cdti_trk1 < ti.cdti_trk0) return Fail(error, EINVAL);
  // On a disc with tracks 1 to 10, playing 3 to 5 gives after = 5, the index of track 6, whose
  // start ends the play. A last track of 99 is limited to 10, which selects the lead-out.
  const int after = std::min(ti.cdti_trk1 - disc.toc.firstTrack + 1, count);
  const std::uint32_t end = after >= count ? disc.toc.leadOut : disc.toc.tracks[static_cast<std::size_t>(after)].start;
  return FailWith(error, drive.Play(disc.toc.tracks[static_cast<std::size_t>(first)].start, end));
}

int ReadAudio(DriveModel& drive, const cdrom_read_audio& request, int& error) {
  // This read takes an LBA, unlike Play, which takes absolute frames. An MSF of 0:2:0 therefore
  // becomes 0, and an earlier address turns negative and is refused.
  int lba = 0;
  if (request.addr_format == CDROM_MSF)
    lba = static_cast<int>(FramesOf(request.addr.msf)) - static_cast<int>(LEAD_IN_FRAMES);
  else if (request.addr_format == CDROM_LBA)
    lba = request.addr.lba;
  else
    return Fail(error, EINVAL);
  // One request carries at most CD_FRAMES frames, one second of sound. The count must be positive
  // before the cast to unsigned below.
  if (lba < 0 || request.nframes <= 0 || request.nframes > CD_FRAMES) return Fail(error, EINVAL);
  if (request.buf == nullptr) return Fail(error, EFAULT);
  std::uint32_t good = 0;
  // The count in good stays here: the caller learns only success or an errno value, not how many
  // frames were read.
  return FailWith(error, drive.ReadAudio(lba, static_cast<std::uint32_t>(request.nframes), request.buf, good));
}

int Eject(DriveModel& drive, int& error) {
  // The kernel ejects only for the one open of the device, and never while
  // a program keeps the door locked.
  if (drive.useCount != 1 || drive.keepLocked) return Fail(error, EBUSY);
  // The checks above come first, so a refused eject leaves the door lock as it was.
  drive.SetDoorLocked(false);
  return FailWith(error, drive.Eject());
}

int LockDoor(DriveModel& drive, unsigned long lock, int& error) {
  // Stored before the check, so an unlock refused with EBUSY still clears keepLocked, although the
  // door itself stays as it was. Locking is never refused; only unlocking needs a single open or
  // root.
  drive.keepLocked = lock != 0;
  if (drive.useCount != 1 && lock == 0 && geteuid() != 0) return Fail(error, EBUSY);
  drive.SetDoorLocked(lock != 0);
  return 0;
}

// The length of a packet command by its group, as the kernel counts it.
std::size_t CommandLength(std::uint8_t opcode) {
  static constexpr std::size_t kLengths[8] = {6, 10, 10, 12, 16, 12, 10, 10};
  // The top three bits of the opcode are its group: 0x12 is group 0 with 6 bytes, 0x28 group 1
  // with 10, and 0xBE group 5 with 12.
  return kLengths[(opcode >> 5) & 7];
}

int SendPacket(DriveModel& drive, cdrom_generic_command& command, int& error) {
  // Group 4 commands count 16 bytes, but the command array holds only CDROM_PACKET_SIZE, so the
  // length is limited to that.
  const std::size_t length = std::min<std::size_t>(CommandLength(command.cmd[0]), CDROM_PACKET_SIZE);
  std::vector<std::uint8_t> none;
  std::uint8_t* data = command.buffer;
  if (data == nullptr) {
    if (command.buflen != 0) return Fail(error, EFAULT);
    data = none.data();
  }
  const Outcome outcome = RunCommand(drive, command.cmd, length, data, command.buflen);
  // On return buflen holds the bytes not transferred: 2048 asked for and 36 transferred leaves
  // 2012. The minimum keeps the unsigned value from wrapping below zero.
  command.buflen -= static_cast<unsigned int>(std::min<std::size_t>(outcome.transferred, command.buflen));
  if (outcome.sense.ok()) {
    command.stat = 0;
    return 0;
  }
  if (command.sense != nullptr)
    WriteSense(outcome.sense, reinterpret_cast<std::uint8_t*>(command.sense), sizeof(request_sense));
  // Whatever the sense says, the caller gets EIO here; the sense buffer, if one was given, tells
  // the reason.
  command.stat = -EIO;
  return Fail(error, EIO);
}

int ScsiGenericIo(DriveModel& drive, sg_io_hdr& header, int& error) {
  if (header.interface_id != 'S') return Fail(error, EINVAL);
  if (header.cmdp == nullptr || header.cmd_len < 6 || header.cmd_len > 16) return Fail(error, EINVAL);
  const auto started = std::chrono::steady_clock::now();
  // Scatter-gather lists are gathered into one buffer and back.
  std::vector<std::uint8_t> gathered;
  std::uint8_t* data = static_cast<std::uint8_t*>(header.dxferp);
  // The same field is either the data buffer or the list of pieces; iovec_count decides which of
  // the two pointers is used.
  const auto* pieces = static_cast<const sg_iovec_t*>(header.dxferp);
  if (header.iovec_count > 0) {
    if (pieces == nullptr) return Fail(error, EFAULT);
    gathered.resize(header.dxfer_len);
    std::size_t at = 0;
    // Runs for every direction, but copies only when the command sends data. The pieces fill the
    // buffer in order, and the last one is cut at dxfer_len.
    for (unsigned i = 0; i < header.iovec_count && at < gathered.size(); ++i) {
      const std::size_t n = std::min(pieces[i].iov_len, gathered.size() - at);
      if (header.dxfer_direction == SG_DXFER_TO_DEV || header.dxfer_direction == SG_DXFER_TO_FROM_DEV)
        std::memcpy(gathered.data() + at, pieces[i].iov_base, n);
      at += n;
    }
    data = gathered.data();
  }
  const std::size_t length = header.dxfer_direction == SG_DXFER_NONE ? 0 : header.dxfer_len;
  if (data == nullptr && length > 0) return Fail(error, EFAULT);
  const Outcome outcome = RunCommand(drive, header.cmdp, header.cmd_len, data, length);
  // Only the bytes really transferred go back: with two pieces of 2048 and 3000 bytes transferred,
  // the first gets 2048, the second 952, and the rest of the caller's memory stays untouched.
  if (header.iovec_count > 0 && header.dxfer_direction != SG_DXFER_TO_DEV) {
    std::size_t at = 0;
    for (unsigned i = 0; i < header.iovec_count && at < outcome.transferred; ++i) {
      const std::size_t n = std::min(pieces[i].iov_len, outcome.transferred - at);
      std::memcpy(pieces[i].iov_base, gathered.data() + at, n);
      at += n;
    }
  }
  // The shortfall against the requested length: 96 asked for and 36 transferred gives 60.
  header.resid = static_cast<int>(length - std::min(length, outcome.transferred));
  header.host_status = 0;
  header.msg_status = 0;
  header.sb_len_wr = 0;
  if (outcome.sense.ok()) {
    header.status = 0;
    header.masked_status = 0;
    header.driver_status = 0;
    header.info = SG_INFO_OK;
  } else {
    header.status = 0x02;  // CHECK CONDITION
    header.masked_status = CHECK_CONDITION;
    header.driver_status = kDriverSense;
    header.info = SG_INFO_CHECK;
    // The sense is cut to the caller's mx_sb_len, and sb_len_wr tells how much was written;
    // without a buffer it stays 0.
    if (header.sbp != nullptr && header.mx_sb_len > 0)
      header.sb_len_wr = static_cast<unsigned char>(WriteSense(outcome.sense, header.sbp, header.mx_sb_len));
  }
  header.duration = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  // A command the drive rejected still returns 0, unlike SendPacket; the caller has to look at
  // status and info. Only a malformed request makes the ioctl itself fail.
  return 0;
}

template <typename T>
T* As(void* arg) {
  return static_cast<T*>(arg);
}

}  // namespace

int DeviceIoctl(DriveModel& drive, unsigned long request, void* arg, int& error) {
  // Some requests pass a plain number in the pointer argument, such as the speed or the lock flag,
  // where 0 is a valid value.
  const auto value = reinterpret_cast<unsigned long>(arg);  // for the ioctls that take a number
  // Those that take a pointer need one.
  switch (request) {
    case CDROM_DRIVE_STATUS:
    case CDROM_DISC_STATUS:
    case CDROM_MEDIA_CHANGED:
    case CDROM_SELECT_SPEED:
    case CDROM_LOCKDOOR:
    case CDROM_GET_CAPABILITY:
    case CDROMPAUSE:
    case CDROMRESUME:
    case CDROMSTOP:
    case CDROMSTART:
    case CDROMEJECT:
    case CDROMCLOSETRAY:
    case CDROMEJECT_SW:
    case CDROMRESET:
    case CDROM_CHANGER_NSLOTS:
    case BLKRRPART:
      break;
    default:
      // Unknown requests land here too, so with a null argument they give EFAULT, and ENOTTY only
      // with a non-null one. A new request without a pointer must join the list above.
      if (arg == nullptr) return Fail(error, EFAULT);
  }
  switch (request) {
    case CDROM_DRIVE_STATUS:
      return DriveStatus(drive);
    case CDROM_DISC_STATUS:
      return DiscStatus(drive);
    case CDROM_MEDIA_CHANGED:
      return drive.TakeMediaChanged() ? 1 : 0;
    case CDROM_GET_CAPABILITY:
      return kCapabilities;
    case CDROM_CHANGER_NSLOTS:
      return 1;
    case CDROM_SELECT_SPEED:
      drive.speed = static_cast<int>(value);
      return 0;
    case CDROM_LOCKDOOR:
      return LockDoor(drive, value, error);
    case CDROMREADTOCHDR: {
      if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
      drive.ChargeToc();
      auto* header = As<cdrom_tochdr>(arg);
      header->cdth_trk0 = static_cast<std::uint8_t>(drive.disc()->toc.firstTrack);
      header->cdth_trk1 = static_cast<std::uint8_t>(LastTrack(*drive.disc()));
      return 0;
    }
    case CDROMREADTOCENTRY:
      return ReadTocEntry(drive, *As<cdrom_tocentry>(arg), error);
    case CDROMMULTISESSION: {
      auto* session = As<cdrom_multisession>(arg);
      if (!KnownFormat(session->addr_format)) return Fail(error, EINVAL);
      if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
      session->xa_flag = 0;
      // The last session is reported as starting at the first track area: LBA 0, or 0:2:0 as MSF.
      SetAddress(session->addr, LEAD_IN_FRAMES, session->addr_format);
      return 0;
    }
    case CDROM_GET_MCN: {
      if (const Sense ready = drive.Ready(); !ready.ok()) return FailWith(error, ready);
      auto* mcn = As<cdrom_mcn>(arg);
      std::memset(mcn->medium_catalog_number, 0, sizeof mcn->medium_catalog_number);
      const std::string& catalog = drive.disc()->catalog;
      // The field was cleared and at most 13 characters are copied, so the text always ends in a
      // NUL; a disc without a catalog number gives an empty string.
      std::copy_n(catalog.begin(), std::min<std::size_t>(catalog.size(), 13), mcn->medium_catalog_number);
      return 0;
    }
    case CDROMSUBCHNL:
      return SubChannel(drive, *As<cdrom_subchnl>(arg), error);
    case CDROMPLAYMSF: {
      const auto* msf = As<cdrom_msf>(arg);
      // Play takes absolute frames, the lead-in included, so nothing is subtracted: 0:2:0 is frame
      // 150, as in the start positions of the track table.
      const std::uint32_t from = (msf->cdmsf_min0 * 60u + msf->cdmsf_sec0) * FRAMES_PER_SECOND + msf->cdmsf_frame0;
      const std::uint32_t to = (msf->cdmsf_min1 * 60u + msf->cdmsf_sec1) * FRAMES_PER_SECOND + msf->cdmsf_frame1;
      return FailWith(error, drive.Play(from, to));
    }
    case CDROMPLAYTRKIND:
      return PlayTrackIndex(drive, *As<cdrom_ti>(arg), error);
    case CDROMPAUSE:
      return FailWith(error, drive.Pause());
    case CDROMRESUME:
      return FailWith(error, drive.Resume());
    case CDROMSTOP:
    case CDROMRESET:
      // A reset does no more than a stop here: the volume, speed and door lock keep their values.
      drive.StopPlay();
      return 0;
    case CDROMSTART:
    case CDROMEJECT_SW:
      return 0;
    case CDROMEJECT:
      return Eject(drive, error);
    case CDROMCLOSETRAY:
      drive.CloseTray();
      return 0;
    case CDROMVOLCTRL: {
      const auto* volume = As<cdrom_volctrl>(arg);
      drive.volume = {volume->channel0, volume->channel1, volume->channel2, volume->channel3};
      return 0;
    }
    case CDROMVOLREAD: {
      auto* volume = As<cdrom_volctrl>(arg);
      volume->channel0 = drive.volume[0];
      volume->channel1 = drive.volume[1];
      volume->channel2 = drive.volume[2];
      volume->channel3 = drive.volume[3];
      return 0;
    }
    case CDROMREADAUDIO:
      return ReadAudio(drive, *As<cdrom_read_audio>(arg), error);
    case CDROM_SEND_PACKET:
      return SendPacket(drive, *As<cdrom_generic_command>(arg), error);
    case SG_IO:
      return ScsiGenericIo(drive, *As<sg_io_hdr>(arg), error);
    case SG_GET_VERSION_NUM:
      *As<int>(arg) = kSgVersion;
      return 0;
    case SG_EMULATED_HOST:
      *As<int>(arg) = 0;
      return 0;
    case SG_GET_RESERVED_SIZE:
      *As<int>(arg) = 65536;
      return 0;
    case SCSI_IOCTL_GET_IDLUN: {
      auto* ids = As<int>(arg);  // host, channel, lun, target packed into one word, then a unique id
      ids[0] = 0;
      ids[1] = 0;
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      *As<int>(arg) = 0;
      return 0;
    case BLKRRPART:
      return Fail(error, EINVAL);  // a CD has no partition table
    case BLKSSZGET:
      *As<int>(arg) = 2048;
      return 0;
    case DVD_READ_STRUCT:
    case DVD_AUTH:
      return Fail(error, ENOSYS);  // a CD-ROM drive
    default:
      return Fail(error, ENOTTY);
  }
}

// False for the requests DeviceIoctl answers with a fixed value or error, without touching the
// drive model. Unknown requests count as reaching it, so a new fixed answer has to be listed here.
bool ReachesDrive(unsigned long request) {
  switch (request) {
    case CDROM_GET_CAPABILITY:
    case CDROM_CHANGER_NSLOTS:
    case CDROMEJECT_SW:
    case SG_GET_VERSION_NUM:
    case SG_EMULATED_HOST:
    case SG_GET_RESERVED_SIZE:
    case SCSI_IOCTL_GET_IDLUN:
    case SCSI_IOCTL_GET_BUS_NUMBER:
    case BLKRRPART:
    case BLKSSZGET:
      return false;
    default:
      return true;
  }
}

// False for each request ReachesDrive leaves out, and for those that must work without a ready
// disc. CDROM_DRIVE_STATUS is one of them, since waiting first would hide its CDS_DRIVE_NOT_READY
// answer; packet commands report their state through sense data.
bool WaitsForReady(unsigned long request) {
  switch (request) {
    case CDROM_DRIVE_STATUS:
    case CDROM_MEDIA_CHANGED:
    case CDROM_GET_CAPABILITY:
    case CDROM_SELECT_SPEED:
    case CDROM_LOCKDOOR:
    case CDROM_CHANGER_NSLOTS:
    case CDROMEJECT:
    case CDROMEJECT_SW:
    case CDROMCLOSETRAY:
    case CDROMRESET:
    case CDROM_SEND_PACKET:
    case SG_IO:
    case SG_GET_VERSION_NUM:
    case SG_EMULATED_HOST:
    case SG_GET_RESERVED_SIZE:
    case SCSI_IOCTL_GET_IDLUN:
    case SCSI_IOCTL_GET_BUS_NUMBER:
    case BLKRRPART:
    case BLKSSZGET:
    case DVD_READ_STRUCT:
    case DVD_AUTH:
      return false;
    default:
      return true;
  }
}

// Sorts a request by the kind of work it asks for. Packet requests are sorted by the command
// inside them, so the same operation can be recognised whichever way it is sent.
CallKind KindOfIoctl(unsigned long request, const void* arg) {
  switch (request) {
    case CDROM_DRIVE_STATUS:
    case CDROM_DISC_STATUS:
    case CDROM_MEDIA_CHANGED:
    case CDROMSUBCHNL:
      return CallKind::kStatus;
    case CDROMREADTOCHDR:
    case CDROMREADTOCENTRY:
    case CDROMMULTISESSION:
    case CDROM_GET_MCN:
      return CallKind::kToc;
    case CDROMREADAUDIO:
      return CallKind::kRead;
    case CDROMPLAYMSF:
    case CDROMPLAYTRKIND:
    case CDROMPAUSE:
    case CDROMRESUME:
    case CDROMSTOP:
      return CallKind::kPlay;
    case CDROMEJECT:
    case CDROMCLOSETRAY:
      return CallKind::kEject;
    case CDROM_SEND_PACKET:
      // The argument has not been checked yet at this point, so a null one is sorted as kOther
      // instead of being read; DeviceIoctl is what refuses it.
      if (arg == nullptr) return CallKind::kOther;
      return KindOfCommand(static_cast<const cdrom_generic_command*>(arg)->cmd, CDROM_PACKET_SIZE);
    case SG_IO: {
      const auto* header = static_cast<const sg_io_hdr*>(arg);
      if (header == nullptr || header->cmdp == nullptr) return CallKind::kOther;
      return KindOfCommand(header->cmdp, header->cmd_len);
    }
    default:
      return CallKind::kOther;
  }
}

}  // namespace fakecd
