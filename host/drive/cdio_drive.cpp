#include "host/drive/cdio_drive.h"

// after cdio.h, whose types they use
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/util.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "host/drive/analog_head.h"
#include "host/drive/cdio_audio_source.h"
#include "host/drive/cdio_open.h"
#include "host/drive/engine_head.h"
#include "os2/red_book.h"

namespace host {
namespace {

bool IsDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

void IgnoreLog(cdio_log_level_t, const char*) {}

}  // namespace

std::uint32_t FramesOfMsf(const msf_t& msf) {
  return cdio_from_bcd8(msf.m) * FRAMES_PER_MINUTE + cdio_from_bcd8(msf.s) * FRAMES_PER_SECOND + cdio_from_bcd8(msf.f);
}

msf_t MsfOfFrames(std::uint32_t frames) {
  const std::uint32_t redBook = RedBookOfFrames(frames);
  msf_t msf;
  msf.m = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookMinute(redBook)));
  msf.s = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookSecond(redBook)));
  msf.f = cdio_to_bcd8(static_cast<std::uint8_t>(RedBookFrame(redBook)));
  return msf;
}

struct CdioDrive::Shared {
  // Which head the last play went through. Every other time the drive's
  // own (analogue) head answers: it is what the drive says.
  enum class Mode { Idle, Digital, Analog };

  Shared(std::string p, CdioAudio a)
      : path(std::move(p)),
        audio(std::move(a)),
        notes(audio.engine.notes ? audio.engine.notes : std::make_shared<audio::AudioNotes>()) {}
  ~Shared() {
    // The engine goes first: its reader may still hold the source.
    engine.reset();
    if (watchFd >= 0) close(watchFd);
  }

  // Whether the disc's next play is digital: not when the setting says
  // analogue, nor for a disc the drive would not read, nor (auto) when the
  // sound output will not open.
  bool WantsDigital() {
    if (audio.route == CdioAudio::Route::Analog || analogDisc) return false;
    if (audio.route == CdioAudio::Route::Digital) return true;
    if (!sinkOpens) ProbeSink();
    return *sinkOpens;
  }

  // auto: the sound output is opened once, at the first play; the engine
  // is handed the open sink, so that it is not opened twice.
  void ProbeSink() {
    std::string error;
    std::unique_ptr<audio::AudioSink> sink = audio.engine.openSink ? audio.engine.openSink(error) : nullptr;
    sinkOpens = sink != nullptr;
    if (!sink) {
      notes->Add("no sound output (" + (error.empty() ? std::string("none configured") : error) +
                 "); the drive plays through its own audio output");
      return;
    }
    auto held = std::make_shared<std::unique_ptr<audio::AudioSink>>(std::move(sink));
    audio::SinkOpener again = audio.engine.openSink;
    audio.engine.openSink = [held, again](std::string& e) -> std::unique_ptr<audio::AudioSink> {
      if (*held) return std::move(*held);
      return again(e);
    };
  }

  // The engine's head, made at the first digital play (after the sound
  // output has been probed).
  EngineHead& Engine() {
    if (!engine) {
      audio::AudioEngine::Options options = audio.engine;
      options.notes = notes;
      // A drive fails a bad sector fast or after seconds of its own tries;
      // a short gap keeps a scratch from stalling play for long.
      options.params.retryGapUs = kRetryGapUs;
      engine = std::make_unique<EngineHead>(options);
      engine->SetChannels(channels);
    }
    return *engine;
  }

  bool EnginePlays() { return engine && engine->Playing(); }

  // The drive's own handle, opened once and kept, without blocking (the
  // kernel then neither waits for a disc nor locks the door): every
  // question of whether a disc is in goes to it, so that a drive holding
  // none costs no open (libcdio's makes dozens of calls, a search of device
  // names among them). -1, with the open's errno in watchError, when the
  // device cannot be opened; tried again at the next question.
  int WatchFd() {
    if (watchFd >= 0) return watchFd;
    watchFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    watchError = watchFd < 0 ? errno : 0;
    return watchFd;
  }

  // CDROM_DRIVE_STATUS on the kept handle (-1 when it fails), asked now;
  // the answer is kept for KnownState.
  int DriveState() {
    const int fd = WatchFd();
    const int state = fd < 0 ? -1 : ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (fd >= 0 && state < 0) {
      // The device may have gone (a drive unplugged): opened anew next time.
      close(watchFd);
      watchFd = -1;
    }
    const std::lock_guard<std::mutex> lock(stateMutex);
    lastState = state < 0 ? std::nullopt : std::optional<int>(state);
    stateAt = std::chrono::steady_clock::now();
    return state;
  }

  // The kept handle's last answer while it said no disc less than
  // kLookAgain ago, from any thread: the worker answers a wait for a disc,
  // which opens the drive many times a second, from it, so that the drive
  // is asked at most every kLookAgain and a disc put in is seen that much
  // later at most. Nothing once a disc was in (a disc taken out is seen at
  // once).
  std::optional<int> KnownState() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    if (lastState && Empty(*lastState) && std::chrono::steady_clock::now() - stateAt < kLookAgain) return lastState;
    return std::nullopt;
  }

  // What the drive last said goes: an eject, a new disc.
  void LookAgain() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    lastState.reset();
  }

  static bool Empty(int state) {
    return state == CDS_NO_DISC || state == CDS_TRAY_OPEN || state == CDS_DRIVE_NOT_READY;
  }

  // The disc is out or another one may be in: its reader goes (it closes
  // its handle when a read in flight comes back).
  void ForgetDisc() {
    if (engine) engine->DiscGone();
    source.reset();
    analogDisc = false;
    if (mode == Mode::Digital) mode = Mode::Idle;
  }

  static constexpr std::int64_t kRetryGapUs = 50000;
  static constexpr auto kLookAgain = std::chrono::milliseconds(350);

  std::string path;
  CdioAudio audio;
  std::shared_ptr<audio::AudioNotes> notes;
  std::shared_ptr<CdioAudioSource> source;  // the disc's reader, from its first digital play
  Mode mode = Mode::Idle;
  ChannelControl channels;        // for digital play, and the engine's head when it is made
  std::optional<bool> sinkOpens;  // auto: whether the sound output opened
  bool analogDisc = false;        // the drive would not read this disc's audio
  std::unique_ptr<EngineHead> engine;
  int watchFd = -1;
  int watchError = 0;
  std::mutex stateMutex;         // guards the two below, read from any thread by KnownEmpty
  std::optional<int> lastState;  // the kept handle's last CDROM_DRIVE_STATUS
  std::chrono::steady_clock::time_point stateAt;
};

namespace {

using Mode = CdioDrive::Shared::Mode;

class CdioDevice : public DriveDevice {
 public:
  // A device's handle opened while the drive held no disc gets its libcdio
  // handle when a call first needs one (cdio is null until then).
  CdioDevice(std::shared_ptr<CdioDrive::Shared> shared, CdIo_t* cdio, bool isDevice)
      : s_(std::move(shared)), cdio_(cdio), isDevice_(isDevice), analog_(cdio_) {}
  ~CdioDevice() override {
    if (cdio_ != nullptr) cdio_destroy(cdio_);
  }
  CdioDevice(const CdioDevice&) = delete;
  CdioDevice& operator=(const CdioDevice&) = delete;

  APIRET Status(DriveStatus& status) override {
    // Played digitally: the drive is asked only when the engine is not
    // reading from it.
    if (Reading()) {
      status.playing = true;
      return NO_ERROR;
    }
    status.noDisc = NoDiscNow();
    if (!status.noDisc) status.playing = Head().Playing();
    return NO_ERROR;
  }

  APIRET Eject() override {
    // Images have no tray. A drive is ejected by its path, so that our own
    // handle stays valid until it is closed.
    if (!isDevice_) return kNotSupported;
    s_->ForgetDisc();
    s_->mode = Mode::Idle;
    s_->LookAgain();
    return FromCdioResult(cdio_eject_media_drive(s_->path.c_str()));
  }

  APIRET SectorSize(std::uint16_t& bytes) override {
    if (NoDiscNow()) return ERROR_DRV_NOT_READY;
    int size = isDevice_ && !Reading() && Cdio() != nullptr ? mmc_get_blocksize(cdio_) : -1;
    if (size <= 0 || size > 0xFFFF) size = 2048;
    bytes = static_cast<std::uint16_t>(size);
    return NO_ERROR;
  }

  APIRET HeadLocation(std::uint32_t& frame) override {
    FollowReader();
    return Head().Position(frame);
  }

  APIRET VolumeSize(std::uint32_t& sectors) override {
    if (!HasToc()) return ERROR_DRV_NOT_READY;
    const lsn_t last = cdio_get_disc_last_lsn(cdio_);
    if (last == CDIO_INVALID_LSN) return ERROR_DRV_GENERAL_FAILURE;
    sectors = static_cast<std::uint32_t>(last);
    return NO_ERROR;
  }

  // The levels go to the head the next play goes through; the engine's
  // head keeps them either way.
  APIRET SetChannels(const ChannelControl& channels) override {
    s_->channels = channels;
    if (s_->engine) s_->engine->SetChannels(channels);
    if (s_->WantsDigital()) return NO_ERROR;
    return Analog().SetChannels(channels);
  }

  APIRET QueryChannels(ChannelControl& channels) override {
    if (s_->WantsDigital()) {
      channels = s_->channels;
      return NO_ERROR;
    }
    return Analog().QueryChannels(channels);
  }

  APIRET Play(std::uint32_t from, std::uint32_t to) override {
    if (to < from) return ERROR_DRV_INVALID_PARAMETER;
    const Mode next = s_->WantsDigital() ? Mode::Digital : Mode::Analog;
    // The drive checks a range it plays itself; the engine's is checked here.
    if (next == Mode::Digital) {
      if (const APIRET rc = CheckRange(from, to); rc != NO_ERROR) return rc;
    }
    // Another head takes over: the one that played last ends its play.
    if (s_->mode != Mode::Idle && s_->mode != next) Head().End();
    s_->mode = next;
    if (next == Mode::Analog) return Analog().Play(from, to);
    EngineHead& engine = s_->Engine();
    if (!s_->source) {
      s_->source =
          std::make_shared<CdioAudioSource>(s_->path, CdioAudioSource::Options{s_->audio.paranoia, s_->audio.speed});
      engine.DiscChanged(s_->source);
      engine.TocChanged(TocOfDisc());
    }
    return engine.Play(from, to);
  }

  APIRET Stop() override {
    FollowReader();
    return Head().Stop();
  }

  APIRET Resume() override {
    FollowReader();
    return Head().Resume();
  }

  APIRET DiscInfo(DiscSummary& disc) override {
    if (NoDiscNow() || Cdio() == nullptr) return ERROR_DRV_NOT_READY;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t last = cdio_get_last_track_num(cdio_);
    // No table of contents: the lead-out would read 00:00:00 "successfully".
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK) return ERROR_DRV_NOT_READY;
    msf_t leadOut;
    if (!cdio_get_track_msf(cdio_, CDIO_CDROM_LEADOUT_TRACK, &leadOut)) return ERROR_DRV_GENERAL_FAILURE;
    disc.firstTrack = first;
    disc.lastTrack = last;
    disc.leadOut = FramesOfMsf(leadOut);
    return NO_ERROR;
  }

  APIRET TrackInfo(std::uint8_t track, TrackSummary& answer) override {
    if (!HasToc()) return ERROR_DRV_NOT_READY;
    if (track < cdio_get_first_track_num(cdio_) || track > cdio_get_last_track_num(cdio_))
      return ERROR_DRV_INVALID_PARAMETER;
    msf_t start;
    if (!cdio_get_track_msf(cdio_, track, &start)) return ERROR_DRV_GENERAL_FAILURE;
    answer.start = FramesOfMsf(start);
    answer.control = TrackControl(cdio_get_track_format(cdio_, track), cdio_get_track_copy_permit(cdio_, track),
                                  cdio_get_track_preemphasis(cdio_, track), cdio_get_track_channels(cdio_, track));
    return NO_ERROR;
  }

 private:
  // The head the drive's play goes through now: the engine's while the
  // disc is read digitally, else the drive's own, reached on this handle
  // (every handle reaches the same drive).
  PlayHead& Head() {
    if (s_->mode == Mode::Digital && s_->engine) return *s_->engine;
    return Analog();
  }

  // The handle's libcdio handle, opened now if the drive held no disc at
  // the open (null when it cannot be opened: every libcdio call then fails
  // as on a drive without a disc).
  CdIo_t* Cdio() {
    if (cdio_ == nullptr) cdio_ = OpenCdio(s_->path, DRIVER_DEVICE);
    return cdio_;
  }
  AnalogHead& Analog() {
    Cdio();
    return analog_;
  }

  // Takes in what the digital reader found since the last call; whether
  // the drive's play is (still) digital. A drive that would not read the
  // disc's audio plays the range through its own output instead; a disc
  // that has gone ends play.
  bool FollowReader() {
    CdioDrive::Shared& s = *s_;
    if (s.mode != Mode::Digital || !s.engine) return false;
    if (s.source && s.source->Refused()) {
      const bool playing = s.engine->Playing();
      const std::uint32_t from = s.engine->rangeStart();
      const std::uint32_t to = s.engine->rangeEnd();
      s.notes->Add(s.path + " does not read audio digitally; it plays through its own audio output");
      s.ForgetDisc();
      s.analogDisc = true;
      s.mode = Mode::Analog;
      Analog().SetChannels(s.channels);
      if (playing) Analog().Play(from, to);
      return false;
    }
    if (s.source && s.source->Gone()) {
      s.ForgetDisc();
      return false;
    }
    return true;
  }

  // The engine is reading from the drive now: no other drive call, which
  // would wait behind the reads.
  bool Reading() { return FollowReader() && s_->engine->Playing(); }

  // A range the engine may play: on the disc, from an audio track.
  APIRET CheckRange(std::uint32_t from, std::uint32_t to) {
    if (NoDiscNow() || !HasToc()) return ERROR_DRV_NOT_READY;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t last = cdio_get_last_track_num(cdio_);
    msf_t msf;
    if (!cdio_get_track_msf(cdio_, CDIO_CDROM_LEADOUT_TRACK, &msf)) return ERROR_DRV_GENERAL_FAILURE;
    const std::uint32_t leadOut = FramesOfMsf(msf);
    if (!cdio_get_track_msf(cdio_, first, &msf)) return ERROR_DRV_GENERAL_FAILURE;
    if (from < FramesOfMsf(msf) || from > leadOut || to > leadOut) return ERROR_DRV_INVALID_PARAMETER;
    for (track_t track = last; track >= first && track != CDIO_INVALID_TRACK; --track) {
      if (!cdio_get_track_msf(cdio_, track, &msf)) return ERROR_DRV_GENERAL_FAILURE;
      if (FramesOfMsf(msf) <= from)
        return cdio_get_track_format(cdio_, track) == TRACK_FORMAT_AUDIO ? NO_ERROR : ERROR_DRV_GENERAL_FAILURE;
      if (track == first) break;
    }
    return NO_ERROR;
  }

  // No disc, or none ready yet: a drive spinning a disc up says "not
  // ready", and the kernel would hold a read of its table until it is.
  bool NoDisc() const { return isDevice_ && CdioDrive::Shared::Empty(s_->DriveState()); }

  // Whether the drive holds no disc now. A disc the digital reader read
  // last is still there as far as anyone knows (its next read says when it
  // is not): a slow drive is not asked between two tracks.
  bool NoDiscNow() {
    if (FollowReader() && s_->source && !s_->source->Gone()) return false;
    return NoDisc();
  }

  bool HasToc() { return Cdio() != nullptr && cdio_get_first_track_num(cdio_) != CDIO_INVALID_TRACK; }
  // The disc's table as libcdio read it (empty when it cannot be read).
  DiscToc TocOfDisc() {
    DiscToc toc;
    const track_t first = cdio_get_first_track_num(cdio_), last = cdio_get_last_track_num(cdio_);
    msf_t msf;
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK ||
        !cdio_get_track_msf(cdio_, CDIO_CDROM_LEADOUT_TRACK, &msf))
      return {};
    toc.leadOut = FramesOfMsf(msf);
    for (track_t t = first; t <= last; ++t) {
      if (!cdio_get_track_msf(cdio_, t, &msf)) return {};
      toc.tracks.push_back({FramesOfMsf(msf), TrackControl(cdio_get_track_format(cdio_, t), CDIO_TRACK_FLAG_FALSE,
                                                           cdio_get_track_preemphasis(cdio_, t), 2)});
    }
    return toc;
  }

  std::shared_ptr<CdioDrive::Shared> s_;
  CdIo_t* cdio_;
  bool isDevice_;
  AnalogHead analog_;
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

namespace {

std::string ReasonOfOpen(const std::string& path, int error) {
  if (error == EACCES || error == EPERM) return "permission denied on " + path + " (is your user in the cdrom group?)";
  if (error == ENOENT || error == ENODEV || error == ENXIO) return path + ": no such drive";
  return path + ": " + std::strerror(error);
}

std::string ReasonOfState(int fd, int drive) {
  if (drive == CDS_TRAY_OPEN) return "tray open";
  if (drive == CDS_NO_DISC) return "no disc";
  if (drive == CDS_DRIVE_NOT_READY) return "drive not ready";
  if (drive != CDS_DISC_OK) return {};
  const int disc = ioctl(fd, CDROM_DISC_STATUS, 0);
  if (disc == CDS_DATA_1 || disc == CDS_DATA_2 || disc == CDS_XA_2_1 || disc == CDS_XA_2_2) return "a data disc";
  if (disc == CDS_NO_INFO) return "the disc cannot be read";
  return {};
}

}  // namespace

std::string CdioDrive::Reason() {
  Shared& s = *shared_;
  if (IsDevice(path_)) {
    // The kept handle, and what it said a moment ago of a drive without a disc.
    if (s.WatchFd() < 0) return ReasonOfOpen(path_, s.watchError);
    const int drive = s.DriveState();
    if (drive < 0 && s.WatchFd() < 0) return ReasonOfOpen(path_, s.watchError);
    return ReasonOfState(s.WatchFd(), drive);
  }
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReasonOfOpen(path_, errno);
  std::string reason = ReasonOfState(fd, ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT));
  close(fd);
  return reason;
}

std::optional<std::string> CdioDrive::KnownEmpty() {
  const std::optional<int> state = shared_->KnownState();
  if (!state) return std::nullopt;
  return ReasonOfState(-1, *state);
}

std::optional<DiscTitles> CdioDrive::Titles() {
  CdIo_t* cdio = OpenCdio(path_, IsDevice(path_) ? DRIVER_DEVICE : DRIVER_UNKNOWN);
  if (cdio == nullptr) return std::nullopt;
  std::optional<DiscTitles> titles;
  if (const cdtext_t* text = cdio_get_cdtext(cdio)) titles = TitlesFromCdText(text);
  cdio_destroy(cdio);
  return titles;
}

CdioDrive::CdioDrive(std::string path, CdioAudio audio)
    : path_(std::move(path)), shared_(std::make_shared<Shared>(path_, std::move(audio))) {
  QuietLibcdio();
}

CdioDrive::~CdioDrive() = default;

audio::AudioNotes& CdioDrive::Notes() { return *shared_->notes; }

APIRET CdioDrive::OpenDevice(std::unique_ptr<DriveDevice>& device) {
  Shared& s = *shared_;
  const bool isDevice = IsDevice(path_);
  CdIo_t* cdio = nullptr;
  if (isDevice) {
    if (s.WatchFd() < 0) return FromErrno(s.watchError);
    // A drive without a disc is answered from the kept handle: libcdio's
    // handle waits for a call that needs it.
    if (!Shared::Empty(s.DriveState())) {
      cdio = OpenCdio(path_, DRIVER_DEVICE);
      if (cdio == nullptr) return ERROR_NOT_READY;
    }
  } else {
    if (access(path_.c_str(), R_OK) != 0) return FromErrno(errno);
    cdio = OpenCdio(path_, DRIVER_UNKNOWN);
    if (cdio == nullptr) return ERROR_NOT_READY;
  }
  // A new look at the drive: the disc may be another one. A disc playing
  // keeps its reader.
  if (!s.EnginePlays()) s.ForgetDisc();
  device = std::make_unique<CdioDevice>(shared_, cdio, isDevice);
  return NO_ERROR;
}

}  // namespace host
