// Drives the stand-in CD-ROM drive through libcdio (and a few raw ioctls)
// for the tests, which run it with the library preloaded. Each argument is a
// command, its fields separated by ':'; each command prints one line (or a
// few), ending with " ms=N", the time it took.
#include <cdio/cdio.h>

// after cdio.h, whose types they use
#include <cdio/audio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/util.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string g_device = "/dev/zqfakecd";
// Set by open and cleared by destroy; the commands that work on a libcdio handle share it, so a
// run has to open first.
CdIo_t* g_cdio = nullptr;
// Opened by the first raw ioctl and kept until main ends; destroy leaves it alone, so an eject can
// happen while it is open.
int g_fd = -1;

long Millis(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Empty fields are kept, and even an empty command gives one field, so Run can read f[0]
// unchecked. A colon cannot be escaped, so paths must not contain one.
std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const auto colon = command.find(':', at);
    fields.push_back(command.substr(at, colon - at));
    if (colon == std::string::npos) return fields;
    at = colon + 1;
  }
}

int RawFd() {
  // Linux lets a non-blocking open of a CD drive succeed without a disc, which the status commands
  // need. After a failed open the next call tries again.
  if (g_fd < 0) g_fd = open(g_device.c_str(), O_RDONLY | O_NONBLOCK);
  return g_fd;
}

// libcdio keeps the three parts of an msf_t in BCD. A minute is 60 * 75 = 4500 frames, so 00:02:00
// is 150, the absolute address of LBA 0.
std::uint32_t FramesOf(const msf_t& msf) {
  return cdio_from_bcd8(msf.m) * 4500u + cdio_from_bcd8(msf.s) * 75u + cdio_from_bcd8(msf.f);
}

msf_t MsfOf(std::uint32_t frames) {
  msf_t msf;
  msf.m = cdio_to_bcd8(static_cast<std::uint8_t>(frames / 4500));
  msf.s = cdio_to_bcd8(static_cast<std::uint8_t>(frames / 75 % 60));
  msf.f = cdio_to_bcd8(static_cast<std::uint8_t>(frames % 75));
  return msf;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The fixture disc gives toc 1 3 0 300 600 leadout 900, then last; these are LSNs, without the 150
// lead-in frames.
std::string Toc(CdIo_t* cdio) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t last = cdio_get_last_track_num(cdio);
  if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK) return "toc none";
  std::string line = "toc " + std::to_string(first) + " " + std::to_string(last);
  // track_t is one unsigned byte, so a last of 255 would loop for ever; the check above has ruled
  // that value out, as CDIO_INVALID_TRACK.
  for (track_t t = first; t <= last; ++t) line += " " + std::to_string(cdio_get_track_lsn(cdio, t));
  line += " leadout " + std::to_string(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK));
  line += " last " + std::to_string(cdio_get_disc_last_lsn(cdio));
  return line;
}

std::string RawToc() {
  cdrom_tochdr header{};
  if (ioctl(RawFd(), CDROMREADTOCHDR, &header) != 0) return "rawtoc errno=" + std::to_string(errno);
  std::string line = "rawtoc";
  // Each entry is asked for twice, as LBA and as MSF, and printed as a pair such as 300/450, so a
  // test sees whether both forms agree. A failed entry leaves the word error in its place and the
  // rest still follow.
  auto entry = [&](int track) {
    cdrom_tocentry lba{};
    lba.cdte_track = static_cast<std::uint8_t>(track);
    lba.cdte_format = CDROM_LBA;
    cdrom_tocentry msf = lba;
    msf.cdte_format = CDROM_MSF;
    if (ioctl(RawFd(), CDROMREADTOCENTRY, &lba) != 0 || ioctl(RawFd(), CDROMREADTOCENTRY, &msf) != 0) {
      line += " error";
      return;
    }
    const auto& m = msf.cdte_addr.msf;
    // The kernel's MSF fields are plain binary, unlike libcdio's, so FramesOf does not apply.
    line += " " + std::to_string(lba.cdte_addr.lba) + "/" + std::to_string(m.minute * 4500 + m.second * 75 + m.frame);
  };
  for (int t = header.cdth_trk0; t <= header.cdth_trk1; ++t) entry(t);
  entry(CDROM_LEADOUT);
  return line;
}

std::string Read(const std::vector<std::string>& f) {
  const int lba = std::stoi(f.at(1));
  const int count = std::stoi(f.at(2));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * CDIO_CD_FRAMESIZE_RAW);
  const int rc = cdio_read_audio_sectors(g_cdio, bytes.data(), lba, static_cast<std::uint32_t>(count));
  // The file is written only after success; otherwise ReadBytes finds nothing and the comparison
  // in the test fails.
  if (rc == DRIVER_OP_SUCCESS && f.size() > 3) WriteFile(f[3], bytes);
  return "read " + f[1] + " " + f[2] + " rc=" + std::to_string(rc);
}

std::string ReadAudioIoctl(const std::vector<std::string>& f) {
  const int count = std::stoi(f.at(2));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * CDIO_CD_FRAMESIZE_RAW);
  cdrom_read_audio request{};
  request.addr.lba = std::stoi(f.at(1));
  request.addr_format = CDROM_LBA;
  request.nframes = count;
  request.buf = bytes.data();
  const int rc = ioctl(RawFd(), CDROMREADAUDIO, &request);
  // Saved at once, since writing the file below may change errno.
  const int error = rc == 0 ? 0 : errno;
  if (rc == 0 && f.size() > 3) WriteFile(f[3], bytes);
  return "readaudio " + f[1] + " rc=" + std::to_string(rc) + " errno=" + std::to_string(error);
}

// READ CD through SG_IO, with the sense it comes back with.
std::string SgRead(const std::vector<std::string>& f) {
  const int lba = std::stoi(f.at(1));
  const int count = std::stoi(f.at(2));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * CDIO_CD_FRAMESIZE_RAW);
  unsigned char cdb[12] = {0xBE, 0x04, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0, 0};
  // The address and the length go in big-endian, four bytes and three: LBA 597 is 00 00 02 55.
  cdb[2] = static_cast<unsigned char>(lba >> 24);
  cdb[3] = static_cast<unsigned char>(lba >> 16);
  cdb[4] = static_cast<unsigned char>(lba >> 8);
  cdb[5] = static_cast<unsigned char>(lba);
  cdb[6] = static_cast<unsigned char>(count >> 16);
  cdb[7] = static_cast<unsigned char>(count >> 8);
  cdb[8] = static_cast<unsigned char>(count);
  unsigned char sense[32] = {};
  sg_io_hdr header{};
  header.interface_id = 'S';
  header.dxfer_direction = SG_DXFER_FROM_DEV;
  header.cmd_len = sizeof cdb;
  header.mx_sb_len = sizeof sense;
  header.dxfer_len = static_cast<unsigned>(bytes.size());
  header.dxferp = bytes.data();
  header.cmdp = cdb;
  header.sbp = sense;
  const int rc = ioctl(RawFd(), SG_IO, &header);
  // A zero from ioctl only says that the request went through; whether the drive accepted the
  // command is in header.status.
  if (rc == 0 && header.status == 0 && f.size() > 3) WriteFile(f[3], bytes);
  // Bit 7 of the first sense byte marks the information field as valid; without it info is -1.
  // Widening the top byte first keeps a value of 0x80 or more out of the sign bit where long has
  // 64 bits.
  const long info = (sense[0] & 0x80) != 0 ? (long{sense[3]} << 24 | sense[4] << 16 | sense[5] << 8 | sense[6]) : -1;
  char line[160];
  std::snprintf(line, sizeof line, "sgread %d rc=%d status=%d key=%d asc=0x%02x resid=%d info=%ld", lba, rc,
                header.status, sense[2] & 0x0F, sense[12], header.resid, info);
  return line;
}

std::string CdText() {
  cdtext_t* text = cdio_get_cdtext(g_cdio);
  if (text == nullptr) return "cdtext none";
  auto field = [&](cdtext_field_t which, track_t track) {
    const char* value = cdtext_get_const(text, which, track);
    return std::string(value != nullptr ? value : "");
  };
  std::string line = "cdtext title=" + field(CDTEXT_FIELD_TITLE, 0) + "|performer=" + field(CDTEXT_FIELD_PERFORMER, 0);
  for (track_t t = 1; t <= 3; ++t)
    line += "|" + std::to_string(t) + "=" + field(CDTEXT_FIELD_TITLE, t) + "/" + field(CDTEXT_FIELD_PERFORMER, t);
  return line;
}

std::string SubChannel() {
  cdio_subchannel_t sub;
  std::memset(&sub, 0, sizeof sub);
  const int rc = cdio_audio_read_subchannel(g_cdio, &sub);
  if (rc != DRIVER_OP_SUCCESS) return "sub rc=" + std::to_string(rc);
  return "sub status=" + std::to_string(sub.audio_status) + " abs=" + std::to_string(FramesOf(sub.abs_addr)) +
         " rel=" + std::to_string(FramesOf(sub.rel_addr)) + " track=" + std::to_string(sub.track) +
         " index=" + std::to_string(sub.index);
}

// Tables read on one thread while another asks for the drive's status:
// a hang of the first must not hold the second.
std::string HangCheck() {
  long tocMillis = 0;
  std::string toc;
  std::thread reader([&] {
    const auto started = Clock::now();
    // A handle of its own, so the two threads share no libcdio state through g_cdio.
    CdIo_t* own = cdio_open(g_device.c_str(), DRIVER_DEVICE);
    toc = own != nullptr ? Toc(own) : "toc open-failed";
    if (own != nullptr) cdio_destroy(own);
    tocMillis = Millis(started);
  });
  // A head start, so that the reader is likely to be inside its open or its table read when the
  // status is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto started = Clock::now();
  const int status = ioctl(RawFd(), CDROM_DRIVE_STATUS, CDSL_CURRENT);
  const long statusMillis = Millis(started);
  // Joined before toc and tocMillis are used: the reader writes both without a lock.
  reader.join();
  return "hangcheck status=" + std::to_string(status) + " status_ms=" + std::to_string(statusMillis) +
         " toc_ms=" + std::to_string(tocMillis) + " " + toc;
}

// A missing field throws from at(), and a malformed number from stoi or stoul; nothing catches
// either, so a bad command ends the whole probe. An unknown name only prints a line.
std::string Run(const std::vector<std::string>& f) {
  const std::string& name = f[0];
  if (name == "open") {
    g_cdio = cdio_open(g_device.c_str(), DRIVER_DEVICE);
    return g_cdio != nullptr ? "open ok" : "open failed";
  }
  if (name == "destroy") {
    // libcdio caches the table in the handle, so a changed disc is seen by destroy and then open.
    if (g_cdio != nullptr) cdio_destroy(g_cdio);
    g_cdio = nullptr;
    return "destroy";
  }
  if (name == "toc") return Toc(g_cdio);
  if (name == "rawtoc") return RawToc();
  if (name == "read") return Read(f);
  if (name == "readaudio") return ReadAudioIoctl(f);
  if (name == "sgread") return SgRead(f);
  if (name == "cdtext") return CdText();
  if (name == "sub") return SubChannel();
  if (name == "play") {
    // Both arguments are absolute frames, lead-in included: play:150:1050 covers all 900 sectors
    // of the fixture disc.
    msf_t from = MsfOf(static_cast<std::uint32_t>(std::stoul(f.at(1))));
    msf_t to = MsfOf(static_cast<std::uint32_t>(std::stoul(f.at(2))));
    return "play rc=" + std::to_string(cdio_audio_play_msf(g_cdio, &from, &to));
  }
  if (name == "pause") return "pause rc=" + std::to_string(cdio_audio_pause(g_cdio));
  if (name == "resume") return "resume rc=" + std::to_string(cdio_audio_resume(g_cdio));
  if (name == "stop") return "stop rc=" + std::to_string(cdio_audio_stop(g_cdio));
  if (name == "volume") {
    cdio_audio_volume_t volume{};
    volume.level[0] = static_cast<std::uint8_t>(std::stoi(f.at(1)));
    volume.level[1] = static_cast<std::uint8_t>(std::stoi(f.at(2)));
    return "volume rc=" + std::to_string(cdio_audio_set_volume(g_cdio, &volume));
  }
  if (name == "getvolume") {
    cdio_audio_volume_t volume{};
    const int rc = cdio_audio_get_volume(g_cdio, &volume);
    return "getvolume rc=" + std::to_string(rc) + " " + std::to_string(volume.level[0]) + " " +
           std::to_string(volume.level[1]);
  }
  if (name == "status") return "status code=" + std::to_string(ioctl(RawFd(), CDROM_DRIVE_STATUS, CDSL_CURRENT));
  if (name == "discstatus") return "discstatus code=" + std::to_string(ioctl(RawFd(), CDROM_DISC_STATUS, 0));
  if (name == "eject") return "eject rc=" + std::to_string(cdio_eject_media_drive(g_device.c_str()));
  if (name == "close") return "close rc=" + std::to_string(cdio_close_tray(g_device.c_str(), nullptr));
  if (name == "blockopen") {
    // Without O_NONBLOCK the open asks for a disc, so an empty drive refuses it; RawFd's open does
    // not.
    const int fd = open(g_device.c_str(), O_RDONLY);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    return "blockopen " + std::string(fd >= 0 ? "ok" : "failed") + " errno=" + std::to_string(error);
  }
  // Null times set the file's times to now, so a sheet looks new while its contents stay the same.
  if (name == "touch") return "touch rc=" + std::to_string(utimensat(AT_FDCWD, f.at(1).c_str(), nullptr, 0));
  if (name == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(f.at(1))));
    return "sleep";
  }
  if (name == "hangcheck") return HangCheck();
  return "unknown " + name;
}

// Keeps libcdio's messages out of the output that the tests read.
void Quiet(cdio_log_level_t, const char*) {}

}  // namespace

int main(int argc, char** argv) {
  if (const char* device = std::getenv("ZQFAKECD_DEVICE"); device != nullptr && *device != '\0') g_device = device;
  cdio_log_set_handler(Quiet);
  for (int i = 1; i < argc; ++i) {
    const auto started = Clock::now();
    const std::string line = Run(Fields(argv[i]));
    std::printf("%s ms=%ld\n", line.c_str(), Millis(started));
  }
  if (g_cdio != nullptr) cdio_destroy(g_cdio);
  if (g_fd >= 0) close(g_fd);
  return 0;
}
