#include "host/drive/cdio_audio_source.h"

#include <cdio/cdio.h>

// after cdio.h, whose types they use
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/audio/audio_format.h"
#include "host/drive/cdio_open.h"
#include "os2/red_book.h"

namespace host {
namespace {

constexpr int kSenseNotReady = 0x02;
constexpr int kSenseIllegalRequest = 0x05;
constexpr int kSenseUnitAttention = 0x06;
constexpr int kAscLbaOutOfRange = 0x21;
constexpr int kAscInvalidField = 0x24;
// READ CD's byte 9: the sector's user data (all 2352 bytes of an audio
// sector), and after it the C2 error pointers (294 bytes, a bit a byte).
constexpr std::uint8_t kReadCdUserData = 0x10;
constexpr std::uint8_t kReadCdErrorPointers = 0x02;
constexpr std::size_t kErrorPointerBytes = CDIO_CD_FRAMESIZE_RAW / 8;
// The capabilities page: byte 5's "C2 pointers supported".
constexpr std::uint8_t kCapsErrorPointers = 0x10;
constexpr std::size_t kModeHeader10 = 8;
constexpr unsigned kModeSenseTimeoutMs = 5000;
// A read of a few dozen sectors, a drive's own retries of a scratch included.
constexpr unsigned kReadTimeoutMs = 10000;
// Paranoia's own tries of a sector before it gives up on it.
constexpr int kParanoiaRetries = 3;

// The last sector paranoia gave up on during one cdio_paranoia_read (it
// says so once, for a whole run it fills with silence, at the run's end);
// its callback has no room for a pointer of ours.
thread_local long t_paranoiaFailedTo = -1;

void ParanoiaEvent(long position, paranoia_cb_mode_t event) {
  // Positions are in 16-bit words from the disc's start.
  if (event == PARANOIA_CB_SKIP || event == PARANOIA_CB_READERR)
    t_paranoiaFailedTo = std::max(t_paranoiaFailedTo, position / (CDIO_CD_FRAMESIZE_RAW / 2));
}

// CD audio is little-endian whatever the machine is.
void FromLittleEndian(const std::uint8_t* bytes, std::size_t values, std::int16_t* pcm) {
  for (std::size_t i = 0; i < values; ++i)
    pcm[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
}

}  // namespace

struct CdioAudioSource::Handle {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* cdda = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  std::uint32_t paranoiaNext = 0;  // the frame paranoia reads next
  long failedTo = -1;              // the last sector paranoia gave up on
  std::vector<std::uint8_t> bytes;

  ~Handle() {
    if (paranoia != nullptr) cdio_paranoia_free(paranoia);
    if (cdda != nullptr) cdio_cddap_close_no_free_cdio(cdda);
    if (cdio != nullptr) cdio_destroy(cdio);
  }
};

CdioAudioSource::CdioAudioSource(std::string path, Options options) : path_(std::move(path)), options_(options) {}

CdioAudioSource::~CdioAudioSource() = default;

CdioAudioSource::Failure CdioAudioSource::Classify(int senseKey, int asc, bool firstRead) {
  if (senseKey == kSenseNotReady || senseKey == kSenseUnitAttention) return Failure::Gone;
  // A drive without digital audio says so at once: an unknown command, an
  // illegal mode for the track, a field it does not take.
  if (senseKey == kSenseIllegalRequest && firstRead && asc != kAscLbaOutOfRange) return Failure::Refused;
  return Failure::Sector;
}

bool CdioAudioSource::SaysErrorPointers(const std::uint8_t* answer, std::size_t length) {
  if (length < kModeHeader10) return false;
  // What the drive says it sent, and where its page starts after any block
  // descriptors: both must lie within what came back.
  const std::size_t said = std::min<std::size_t>(length, 2 + (std::size_t{answer[0]} << 8 | answer[1]));
  const std::size_t page = kModeHeader10 + (std::size_t{answer[6]} << 8 | answer[7]);
  if (page + 6 > said) return false;
  if ((answer[page] & 0x3F) != CDIO_MMC_CAPABILITIES_PAGE || answer[page + 1] < 4) return false;
  return (answer[page + 5] & kCapsErrorPointers) != 0;
}

bool CdioAudioSource::MarksOfErrorPointers(const std::uint8_t* pointers, std::uint8_t* bad) {
  // Nearly every sector comes with no flag at all.
  if (std::all_of(pointers, pointers + kErrorPointerBytes, [](std::uint8_t b) { return b == 0; })) {
    std::memset(bad, 0, audio::kValuesPerFrame);
    return false;
  }
  bool any = false;
  // Four values (two stereo samples) a byte: value v's two bytes are bits
  // 7 - 2 (v % 4) and the one below it.
  for (std::size_t b = 0; b < kErrorPointerBytes; ++b) {
    const std::uint8_t flags = pointers[b];
    any = any || flags != 0;
    for (std::size_t j = 0; j < 4; ++j) bad[4 * b + j] = (flags >> (6 - 2 * j)) & 0x03;
  }
  return any;
}

bool CdioAudioSource::AsksErrorPointers() {
  std::uint8_t answer[64] = {};
  mmc_cdb_t cdb = {{0}};
  CDIO_MMC_SET_COMMAND(cdb.field, CDIO_MMC_GPCMD_MODE_SENSE_10);
  cdb.field[2] = CDIO_MMC_CAPABILITIES_PAGE;
  CDIO_MMC_SET_LEN16(cdb.field, 7, sizeof answer);
  if (mmc_run_cmd(handle_->cdio, kModeSenseTimeoutMs, &cdb, SCSI_MMC_DATA_READ, sizeof answer, answer) !=
      DRIVER_OP_SUCCESS)
    return false;
  return SaysErrorPointers(answer, sizeof answer);
}

bool CdioAudioSource::Open() {
  if (opened_) return handle_ != nullptr;
  opened_ = true;
  auto handle = std::make_unique<Handle>();
  handle->cdio = OpenCdio(path_, DRIVER_DEVICE);
  if (handle->cdio == nullptr) {
    gone_ = true;
    return false;
  }
  if (options_.paranoia) {
    char* messages = nullptr;
    handle->cdda = cdio_cddap_identify_cdio(handle->cdio, CDDA_MESSAGE_FORGETIT, &messages);
    if (messages != nullptr) cdio_cddap_free_messages(messages);
    if (handle->cdda != nullptr && cdio_cddap_open(handle->cdda) == 0) {
      handle->paranoia = cdio_paranoia_init(handle->cdda);
      if (handle->paranoia != nullptr) cdio_paranoia_modeset(handle->paranoia, PARANOIA_MODE_OVERLAP);
    }
    // Without paranoia's own view of the drive the sectors are read as they come.
  }
  handle_ = std::move(handle);
  errorPointers_ = AsksErrorPointers();
  return true;
}

void CdioAudioSource::SetSpeedOnce() {
  // Once per disc, when the drive has shown that it reads audio (one that
  // will not plays through its own output, at its own speed): a quiet
  // speed with margin to refill the engine's ring.
  if (speedTried_ || !anyRead_) return;
  speedTried_ = true;
  // A drive that does not take it reads at its own speed, which only costs noise.
  if (options_.speed > 0) cdio_set_speed(handle_->cdio, options_.speed);
}

bool CdioAudioSource::ReadSectors(std::int32_t lba, std::uint32_t count, std::int16_t* pcm, std::uint8_t* bad,
                                  Failure& failure) {
  const bool pointers = errorPointers_;
  lastMarked_ = false;
  const std::size_t block = CDIO_CD_FRAMESIZE_RAW + (pointers ? kErrorPointerBytes : 0);
  std::vector<std::uint8_t>& bytes = handle_->bytes;
  bytes.resize(std::size_t{count} * block);
  errno = 0;
  // One READ CD for the whole run: libcdio's own audio read first reads
  // the table of contents on every new handle (a second on a slow drive)
  // and splits a read into commands of 16 sectors, each a command's time.
  mmc_cdb_t cdb = {{0}};
  CDIO_MMC_SET_COMMAND(cdb.field, CDIO_MMC_GPCMD_READ_CD);
  CDIO_MMC_SET_READ_TYPE(cdb.field, CDIO_MMC_READ_TYPE_CDDA);
  CDIO_MMC_SET_READ_LBA(cdb.field, lba);
  CDIO_MMC_SET_READ_LENGTH24(cdb.field, count);
  cdb.field[9] = static_cast<std::uint8_t>(kReadCdUserData | (pointers ? kReadCdErrorPointers : 0));
  const driver_return_code_t rc = mmc_run_cmd(handle_->cdio, kReadTimeoutMs, &cdb, SCSI_MMC_DATA_READ,
                                              static_cast<unsigned>(bytes.size()), bytes.data());
  if (rc == DRIVER_OP_SUCCESS) {
    if (!pointers) {
      FromLittleEndian(bytes.data(), std::size_t{count} * audio::kValuesPerFrame, pcm);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* sector = bytes.data() + i * block;
        FromLittleEndian(sector, audio::kValuesPerFrame, pcm + i * audio::kValuesPerFrame);
        if (bad != nullptr && MarksOfErrorPointers(sector + CDIO_CD_FRAMESIZE_RAW, bad + i * audio::kValuesPerFrame))
          lastMarked_ = true;
      }
    }
    anyRead_ = true;
    return true;
  }
  const int error = errno;
  cdio_mmc_request_sense_t* sense = nullptr;
  const int length = mmc_last_cmd_sense(handle_->cdio, &sense);
  lastAsc_ = length > 0 && sense != nullptr ? sense->asc : -1;
  if (rc == DRIVER_OP_UNSUPPORTED) {
    failure = anyRead_ ? Failure::Sector : Failure::Refused;
  } else if (length > 0 && sense != nullptr) {
    failure = Classify(sense->sense_key, sense->asc, !anyRead_);
  } else {
    failure = error == ENOMEDIUM ? Failure::Gone : Failure::Sector;
  }
  const bool invalidField =
      length > 0 && sense != nullptr && sense->sense_key == kSenseIllegalRequest && sense->asc == kAscInvalidField;
  std::free(sense);
  // A drive that says it gives error pointers and then will not: read as
  // one that does not, from now on.
  if (pointers && (rc == DRIVER_OP_UNSUPPORTED || invalidField)) {
    errorPointers_ = false;
    return ReadSectors(lba, count, pcm, bad, failure);
  }
  return false;
}

void CdioAudioSource::Note(Failure failure) {
  if (failure == Failure::Refused) refused_ = true;
  if (failure == Failure::Gone) gone_ = true;
}

void CdioAudioSource::Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) {
  ReadMarked(frame, count, pcm, ok, nullptr);
}

bool CdioAudioSource::ReadMarked(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok,
                                 std::uint8_t* bad) {
  for (std::uint32_t i = 0; i < count; ++i) ok[i] = false;
  if (refused_ || gone_ || !Open()) return false;
  // Marks are written for every frame read; those paranoia hands out, or
  // read ahead before, stay as cleared here unless they came with flags.
  if (!errorPointers_) bad = nullptr;
  if (bad != nullptr) std::fill_n(bad, std::size_t{count} * audio::kValuesPerFrame, 0);
  marked_ = false;
  if (handle_->paranoia != nullptr && anyRead_)
    ReadParanoia(frame, count, pcm, ok, bad);
  else
    ReadRaw(frame, count, pcm, ok, bad);
  SetSpeedOnce();
  return bad != nullptr && marked_;
}

std::uint32_t CdioAudioSource::FromAhead(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm,
                                         std::uint8_t* bad) {
  if (frame < aheadFrom_ || frame >= aheadFrom_ + aheadCount_) return 0;
  const std::uint32_t n = std::min(count, aheadFrom_ + aheadCount_ - frame);
  const std::ptrdiff_t at = std::ptrdiff_t{frame - aheadFrom_} * audio::kValuesPerFrame;
  std::copy_n(ahead_.begin() + at, std::size_t{n} * audio::kValuesPerFrame, pcm);
  if (bad != nullptr && aheadMarked_ && aheadBad_.size() == ahead_.size()) {
    std::copy_n(aheadBad_.begin() + at, std::size_t{n} * audio::kValuesPerFrame, bad);
    marked_ = true;
  }
  return n;
}

bool CdioAudioSource::ReadAhead(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, std::uint8_t* bad,
                                Failure& failure) {
  const auto lba = static_cast<std::int32_t>(frame) - static_cast<std::int32_t>(LEAD_IN_FRAMES);
  // Not into a scratch found before: each try there would fail whole.
  std::uint32_t reach = frame < noAheadBefore_ ? count : std::max(count, kAheadFrames);
  if (discEnd_ != 0) reach = std::max(count, std::min(reach, discEnd_ > frame ? discEnd_ - frame : 0));
  if (reach > count) {
    ahead_.resize(std::size_t{reach} * audio::kValuesPerFrame);
    aheadBad_.assign(errorPointers_ ? ahead_.size() : 0, 0);
    if (ReadSectors(lba, reach, ahead_.data(), aheadBad_.empty() ? nullptr : aheadBad_.data(), failure)) {
      aheadMarked_ = lastMarked_;
      std::copy_n(ahead_.begin(), std::size_t{count} * audio::kValuesPerFrame, pcm);
      if (bad != nullptr && aheadMarked_ && aheadBad_.size() == ahead_.size()) {
        std::copy_n(aheadBad_.begin(), std::size_t{count} * audio::kValuesPerFrame, bad);
        marked_ = true;
      }
      aheadFrom_ = frame;
      aheadCount_ = reach;
      return true;
    }
    aheadCount_ = 0;
    // A scratch, a refusal, a disc gone: what was asked would fail alike,
    // and the caller reads up to a scratch sector by sector. Past the
    // disc's end: read ahead no further than what was asked.
    if (failure == Failure::Sector && lastAsc_ != kAscLbaOutOfRange) noAheadBefore_ = frame + reach;
    if (failure != Failure::Sector || lastAsc_ != kAscLbaOutOfRange) return false;
    discEnd_ = frame + count;
  }
  const bool read = ReadSectors(lba, count, pcm, bad, failure);
  marked_ = marked_ || lastMarked_;
  return read;
}

void CdioAudioSource::TopUp(std::uint32_t next) {
  const std::uint32_t end = aheadFrom_ + aheadCount_;
  if (aheadCount_ == 0 || next < aheadFrom_ || next > end || end - next >= kAheadFrames || end == topUpFailedAt_)
    return;
  std::uint32_t more = kAheadFrames;
  if (discEnd_ != 0) more = std::min(more, discEnd_ > end ? discEnd_ - end : 0);
  if (more == 0) return;
  // Keep what the engine has not had yet, then the frames after it.
  const std::uint32_t keep = end - next;
  const std::ptrdiff_t from = std::ptrdiff_t{next - aheadFrom_} * audio::kValuesPerFrame;
  std::copy(ahead_.begin() + from, ahead_.end(), ahead_.begin());
  ahead_.resize(std::size_t{keep + more} * audio::kValuesPerFrame);
  if (errorPointers_ && aheadBad_.size() >= static_cast<std::size_t>(from)) {
    aheadBad_.erase(aheadBad_.begin(), aheadBad_.begin() + from);
    aheadBad_.resize(ahead_.size(), 0);
  } else {
    aheadBad_.clear();
  }
  aheadFrom_ = next;
  aheadCount_ = keep;
  Failure failure = Failure::Sector;
  const auto lba = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(LEAD_IN_FRAMES);
  std::uint8_t* marks =
      aheadBad_.size() == ahead_.size() ? aheadBad_.data() + std::size_t{keep} * audio::kValuesPerFrame : nullptr;
  if (ReadSectors(lba, more, ahead_.data() + std::size_t{keep} * audio::kValuesPerFrame, marks, failure)) {
    aheadCount_ = keep + more;
    aheadMarked_ = aheadMarked_ || lastMarked_;
    return;
  }
  // A scratch or the disc's end: the engine's own read finds it and tells.
  ahead_.resize(std::size_t{keep} * audio::kValuesPerFrame);
  if (!aheadBad_.empty()) aheadBad_.resize(ahead_.size());
  topUpFailedAt_ = end;
  if (failure == Failure::Sector && lastAsc_ == kAscLbaOutOfRange) discEnd_ = end;
}

void CdioAudioSource::ReadRaw(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok,
                              std::uint8_t* bad) {
  // What an earlier read brought in ahead of the engine: at the start of
  // the next track, at once, and the drive goes on from where it is. Once
  // the engine has had it, the frames ahead are topped up again, so that
  // the next play from where this one ends starts without a wait.
  // A read that does not go on from the last, or comes after a pause in
  // the reads, starts the engine's play (a new track, a seek, a refill):
  // its first frames are not held up by reading ahead.
  const auto now = std::chrono::steady_clock::now();
  if (frame != lastEnd_ || now - lastReturn_ >= kStartGap) sinceStart_ = 0;
  sinceStart_ += count;
  lastEnd_ = frame + count;
  struct Returned {
    CdioAudioSource& source;
    ~Returned() { source.lastReturn_ = std::chrono::steady_clock::now(); }
  } returned{*this};
  const std::uint32_t had = FromAhead(frame, count, pcm, bad);
  for (std::uint32_t i = 0; i < had; ++i) ok[i] = true;
  if (had == count) {
    if (sinceStart_ > kAheadFrames) TopUp(frame + count);
    return;
  }
  frame += had;
  count -= had;
  pcm += std::size_t{had} * audio::kValuesPerFrame;
  if (bad != nullptr) bad += std::size_t{had} * audio::kValuesPerFrame;
  ok += had;
  const auto lba = static_cast<std::int32_t>(frame) - static_cast<std::int32_t>(LEAD_IN_FRAMES);
  Failure failure = Failure::Sector;
  if (ReadAhead(frame, count, pcm, bad, failure)) {
    for (std::uint32_t i = 0; i < count; ++i) ok[i] = true;
    return;
  }
  if (failure != Failure::Sector || count == 1) {
    Note(failure);
    return;
  }
  // One bad sector spoils the whole command: the sectors before it are
  // read one by one. Those after it wait: the engine tries the bad one
  // again first and reads on from there.
  for (std::uint32_t i = 0; i < count; ++i) {
    Failure one = Failure::Sector;
    ok[i] = ReadSectors(lba + static_cast<std::int32_t>(i), 1, pcm + std::size_t{i} * audio::kValuesPerFrame,
                        bad != nullptr ? bad + std::size_t{i} * audio::kValuesPerFrame : nullptr, one);
    marked_ = marked_ || lastMarked_;
    if (ok[i]) continue;
    Note(one);
    return;
  }
}

void CdioAudioSource::ReadParanoia(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok,
                                   std::uint8_t* bad) {
  Handle& h = *handle_;
  if (frame != h.paranoiaNext) {
    cdio_paranoia_seek(h.paranoia, static_cast<std::int32_t>(frame) - static_cast<std::int32_t>(LEAD_IN_FRAMES),
                       SEEK_SET);
    h.paranoiaNext = frame;
    h.failedTo = -1;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto lba = static_cast<std::int32_t>(frame + i) - static_cast<std::int32_t>(LEAD_IN_FRAMES);
    t_paranoiaFailedTo = h.failedTo;
    const std::int16_t* sector = cdio_paranoia_read_limited(h.paranoia, ParanoiaEvent, kParanoiaRetries);
    h.failedTo = t_paranoiaFailedTo;
    ++h.paranoiaNext;
    if (sector == nullptr || lba <= h.failedTo) {
      // Paranoia gives up on the whole of a failed read of many sectors and
      // hands out silence for them: each is read again alone.
      Failure failure = Failure::Sector;
      ok[i] = ReadSectors(lba, 1, pcm + std::size_t{i} * audio::kValuesPerFrame,
                          bad != nullptr ? bad + std::size_t{i} * audio::kValuesPerFrame : nullptr, failure);
      marked_ = marked_ || lastMarked_;
      if (ok[i]) continue;
      if (failure == Failure::Gone) {
        Note(failure);
        return;
      }
      continue;
    }
    // Paranoia hands out samples in the machine's own order.
    std::memcpy(pcm + std::size_t{i} * audio::kValuesPerFrame, sector, CDIO_CD_FRAMESIZE_RAW);
    ok[i] = true;
  }
}

}  // namespace host
