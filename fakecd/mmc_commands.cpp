/*
 * Plays the drive's side of the SCSI multimedia commands: it decodes a command block and answers
 * from the DriveModel. RunCommand checks the block's length against its opcode and passes it to a
 * handler, which either returns a sense or builds a big-endian reply that Answer cuts to size.
 * What commands share is kept in the DriveModel, so volumes set by ModeSelect come back in
 * ModeSense. Positions on the disc are counted in frames with the lead-in included, and are turned
 * to and from LBAs here by LEAD_IN_FRAMES. KindOfCommand sorts the same opcodes into the kinds a
 * hang can be aimed at, without touching the drive.
 */
#include "fakecd/mmc_commands.h"

#include "fakecd/damaged_sectors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace fakecd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first byte of a command block. Its range also tells how long the block must be, which
// RunCommand relies on: below 0x20 six bytes, from 0x20 ten, from 0xA0 twelve.
enum Opcode : std::uint8_t {
  kTestUnitReady = 0x00,
  kRequestSense = 0x03,
  kInquiry = 0x12,
  kModeSelect6 = 0x15,
  kModeSense6 = 0x1A,
  kStartStopUnit = 0x1B,
  kPreventAllow = 0x1E,
  kReadCapacity = 0x25,
  kRead10 = 0x28,
  kReadSubChannel = 0x42,
  kReadToc = 0x43,
  kPlayAudio10 = 0x45,
  kGetConfiguration = 0x46,
  kPlayAudioMsf = 0x47,
  kGetEventStatus = 0x4A,
  kPauseResume = 0x4B,
  kStopPlayScan = 0x4E,
  kReadDiscInformation = 0x51,
  kModeSelect10 = 0x55,
  kModeSense10 = 0x5A,
  kPlayAudio12 = 0xA5,
  kRead12 = 0xA8,
  kReadCdMsf = 0xB9,
  kSetCdSpeed = 0xBB,
  kReadCd = 0xBE,
};

constexpr std::uint8_t kPageErrorRecovery = 0x01;
constexpr std::uint8_t kPageAudioControl = 0x0E;
constexpr std::uint8_t kPageCapabilities = 0x2A;
// Not a page of its own: it asks for all the pages at once.
constexpr std::uint8_t kPageAll = 0x3F;

// Big-endian, as the command set wants its numbers. The vector must already reach past the last
// byte written, since nothing here makes it grow.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}
// The first byte is widened to unsigned before the shift, so that in Get32 a top byte of 0x80 or
// more doesn't run into a sign bit.
std::uint32_t Get16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t Get24(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | Get16(p + 1); }
std::uint32_t Get32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | Get24(p + 1); }
// The result includes the lead-in. At 75 frames a second, 00:02:00 is 150 frames, which is LBA 0
// on a CD.
std::uint32_t FramesOfMsf(const std::uint8_t* p) { return (p[0] * 60u + p[1]) * FRAMES_PER_SECOND + p[2]; }

// An address as a command wants it: minutes, seconds, frames (binary) or a
// signed LBA, four bytes at `at`.
void PutAddress(Bytes& b, std::size_t at, std::int64_t frames, bool msf, bool relative) {
  if (msf) {
    // This form has no sign, so anything before zero is shown as 00:00:00.
    const auto f = static_cast<std::uint32_t>(std::max<std::int64_t>(frames, 0));
    b[at] = 0;
    // With 75 frames a second, 4650 frames give 1 minute (4650 / 4500), 2 seconds (62 % 60) and 0
    // frames.
    b[at + 1] = static_cast<std::uint8_t>(f / (60 * FRAMES_PER_SECOND));
    b[at + 2] = static_cast<std::uint8_t>(f / FRAMES_PER_SECOND % 60);
    b[at + 3] = static_cast<std::uint8_t>(f % FRAMES_PER_SECOND);
  } else {
    // An absolute position loses the lead-in to become an LBA, while a relative one is a distance
    // and stays as it is. Negative numbers go out in two's complement, -1 as four bytes of 0xFF.
    Put32(b, at, static_cast<std::uint32_t>(relative ? frames : frames - LEAD_IN_FRAMES));
  }
}

// Sends the shortest of the reply, the allocation length in the command and the caller's buffer. A
// cut reply is still a success, and its length field keeps the full size, so a host can ask for
// the header first and then for the rest.
Outcome Answer(const Bytes& answer, std::size_t allocation, std::uint8_t* data, std::size_t length) {
  const std::size_t n = std::min({answer.size(), allocation, length});
  if (n > 0) std::memcpy(data, answer.data(), n);
  return {kGood, n};
}

// The high half is 1, the kind of Q data that carries a position; the low half is the track's
// control bits.
std::uint8_t AdrControl(std::uint8_t control) { return static_cast<std::uint8_t>(0x10 | (control & 0x0F)); }

Outcome Inquiry(const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  if ((cdb[1] & 0x01) != 0) return {kInvalidField};  // no vital product data pages
  Bytes b(36, 0);
  b[0] = 0x05;  // CD/DVD device
  b[1] = 0x80;  // removable medium
  b[2] = 0x05;
  b[3] = 0x02;
  // The number of bytes after this one: 36 - 5 = 31.
  b[4] = 31;
  // Fixed fields padded with spaces: 8 characters of vendor, 16 of product, 4 of revision. The 28
  // together fill bytes 8 to 35 exactly, so a change must keep the length.
  const std::string ids = "ZQFAKE  Virtual CD-ROM  1.0 ";
  std::copy(ids.begin(), ids.end(), b.begin() + 8);
  return Answer(b, Get16(cdb + 3), data, length);
}

// Adds the page asked for, or all three in rising order of their codes. A page starts with its
// code and the number of bytes after those two, so that number must change with the page's size.
void AppendPage(const DriveModel& drive, std::uint8_t page, Bytes& b) {
  if (page == kPageErrorRecovery || page == kPageAll) {
    const Bytes p = {kPageErrorRecovery, 0x0A, 0x00, 0x05, 0, 0, 0, 0, 0x05, 0, 0, 0};
    b.insert(b.end(), p.begin(), p.end());
  }
  if (page == kPageAudioControl || page == kPageAll) {
    Bytes p(16, 0);
    p[0] = kPageAudioControl;
    p[1] = 0x0E;
    p[2] = 0x04;  // immediate: play commands return before the play ends
    for (int port = 0; port < 4; ++port) {
      // A port's channel is a bit (1, 2, 4, 8) and its volume is the byte after it. ModeSelect
      // reads the volumes back from the same offsets, 9, 11, 13 and 15.
      p[8 + 2 * port] = static_cast<std::uint8_t>(1 << port);
      p[9 + 2 * port] = drive.volume[static_cast<std::size_t>(port)];
    }
    b.insert(b.end(), p.begin(), p.end());
  }
  if (page == kPageCapabilities || page == kPageAll) {
    Bytes p(22, 0);
    p[0] = kPageCapabilities;
    p[1] = 0x14;
    p[2] = 0x00;  // reads CD-ROM only
    p[4] = 0x71;  // audio play, composite, digital ports, mode 2 form 1/2 and multi-session
    // CD-DA commands, accurate stream, R-W, C2 pointers (unless noc2), ISRC, UPC
    p[5] = drive.faults().noC2 ? 0x6F : 0x7F;
    // The 0x02 bit is the state of the lock at this moment; the other bits say what the drive can
    // do.
    p[6] = static_cast<std::uint8_t>(0x29 | (drive.doorLocked() ? 0x02 : 0));  // tray, eject, lock
    p[7] = 0x03;                                                               // separate volume and mute
    Put16(p, 8, 7056);                                                         // 40x, in kB/s
    // Bytes 10 and 11 are one number, 0x0100: 256 steps of volume.
    p[10] = 0x01;
    p[11] = 0x00;
    Put16(p, 12, 1024);  // buffer, kB
    // The speed in use, as a multiple of 176 kB/s: a speed of 8 gives 1408. Zero means that no
    // limit is set, and the top speed is reported.
    Put16(p, 14, drive.speed > 0 ? static_cast<std::uint32_t>(drive.speed) * 176 : 7056);
    b.insert(b.end(), p.begin(), p.end());
  }
}

Outcome ModeSense(const DriveModel& drive, const std::uint8_t* cdb, bool ten, std::uint8_t* data, std::size_t length) {
  // The top two bits choose between current, changeable, default and saved values. They are
  // dropped, so each choice gets the current ones.
  const std::uint8_t page = cdb[2] & 0x3F;
  if (page != kPageErrorRecovery && page != kPageAudioControl && page != kPageCapabilities && page != kPageAll)
    return {kInvalidField};
  // MMC drives send no block descriptors.
  Bytes b(ten ? 8 : 4, 0);
  AppendPage(drive, page, b);
  if (ten) {
    // The length leaves out its own field, two bytes here and one in the short form. The audio
    // control page alone makes 8 + 16 = 24 bytes, so 22 is written; the short form has 20 and
    // writes 19.
    Put16(b, 0, static_cast<std::uint32_t>(b.size() - 2));
  } else {
    b[0] = static_cast<std::uint8_t>(b.size() - 1);
  }
  return Answer(b, ten ? Get16(cdb + 7) : cdb[4], data, length);
}

// Takes in the four port volumes and accepts other pages without acting on them. The reply's count
// is the number of bytes taken from the host.
Outcome ModeSelect(DriveModel& drive, const std::uint8_t* cdb, bool ten, const std::uint8_t* data, std::size_t length) {
  const std::size_t given = std::min<std::size_t>(length, ten ? Get16(cdb + 7) : cdb[4]);
  const std::size_t header = ten ? 8 : 4;
  // Too short to hold even the header, so there is no page to apply; this also keeps the reads of
  // the descriptor length inside the data.
  if (given < header) return {kGood, given};
  const std::size_t descriptors = ten ? Get16(data + 6) : data[3];
  // Pages start after the header and any block descriptors. The condition makes sure that a page's
  // code and size can both be read.
  for (std::size_t at = header + descriptors; at + 2 <= given;) {
    const std::uint8_t page = data[at] & 0x3F;
    const std::size_t size = std::size_t{data[at + 1]} + 2;
    // A page that runs past the data ends the walk; pages before it have already taken effect.
    if (at + size > given) break;
    // The last volume is at offset 9 + 2 * 3 = 15, so a page needs 16 bytes to have all four.
    if (page == kPageAudioControl && size >= 16)
      for (std::size_t port = 0; port < 4; ++port) drive.volume[port] = data[at + 9 + 2 * port];
    at += size;
  }
  return {kGood, given};
}

// Two bits give four cases: 0x02 ejects, 0x03 closes the tray, 0x00 stops the play, and 0x01
// succeeds with nothing to do. Only the eject can return a failure.
Outcome StartStopUnit(DriveModel& drive, const std::uint8_t* cdb) {
  const bool loadEject = (cdb[4] & 0x02) != 0;
  const bool start = (cdb[4] & 0x01) != 0;
  if (!loadEject) {
    if (!start) drive.StopPlay();
    return {kGood};
  }
  if (start) {
    drive.CloseTray();
    return {kGood};
  }
  return {drive.Eject()};
}

Outcome ReadCapacity(const DriveModel& drive, std::uint8_t* data, std::size_t length) {
  // Must come before the disc is used below, since disc() is null when there is none.
  if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
  Bytes b(8, 0);
  // The address of the last block, not the number of blocks: a disc of 1000 sectors answers 999.
  Put32(b, 0, drive.disc()->toc.leadOut - LEAD_IN_FRAMES - 1);
  Put32(b, 4, 2048);
  return Answer(b, b.size(), data, length);
}

Outcome ReadSubChannel(DriveModel& drive, const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
  const bool msf = (cdb[1] & 0x02) != 0;
  const bool subQ = (cdb[2] & 0x40) != 0;
  const std::uint8_t format = cdb[3];
  // Read even when no Q data is asked for, because the play status in the header is sent either
  // way.
  const Position position = drive.ReadPosition();
  Bytes b(4, 0);
  b[1] = static_cast<std::uint8_t>(position.status);
  if (subQ) {
    const host::DiscImage& disc = *drive.disc();
    if (format == 0x01) {
      b.resize(16, 0);
      b[4] = 0x01;
      b[5] = AdrControl(position.control);
      b[6] = position.track;
      b[7] = position.index;
      PutAddress(b, 8, position.absolute, msf, false);
      // In the gap before a track the distance to its start is counted as negative. At 50 frames
      // before it, the LBA form says -50 and the MSF form, which has no sign, says 00:00:50.
      const std::int64_t relative =
          position.inPregap ? -static_cast<std::int64_t>(position.relative) : position.relative;
      if (msf)
        PutAddress(b, 12, position.relative, true, true);
      else
        PutAddress(b, 12, relative, false, true);
    } else if (format == 0x02) {
      b.resize(24, 0);
      b[4] = 0x02;
      // The 0x80 bit says that the number is valid. Without a catalog number of 13 digits the
      // reply has the same size, with that bit clear and zeros for the number.
      if (disc.catalog.size() == 13) {
        b[8] = 0x80;
        std::copy(disc.catalog.begin(), disc.catalog.end(), b.begin() + 9);
      }
    } else if (format == 0x03) {
      // Turns a track number into an index. On a disc that starts at track 1, track 0 gives -1 and
      // is refused.
      const int track = cdb[6] - disc.toc.firstTrack;
      if (track < 0 || track >= static_cast<int>(disc.toc.tracks.size())) return {kInvalidField};
      const auto index = static_cast<std::size_t>(track);
      b.resize(24, 0);
      b[4] = 0x03;
      b[5] = AdrControl(disc.toc.tracks[index].control);
      b[6] = cdb[6];
      const std::string& isrc = disc.details[index].isrc;
      if (isrc.size() == 12) {
        b[8] = 0x80;
        std::copy(isrc.begin(), isrc.end(), b.begin() + 9);
      }
    } else {
      return {kInvalidField};
    }
  }
  // Counts what follows the four-byte header: 12 for the position, 20 for the catalog number or
  // ISRC, and 0 when no Q data was asked for.
  Put16(b, 2, static_cast<std::uint32_t>(b.size() - 4));
  return Answer(b, Get16(cdb + 7), data, length);
}

// Format 0: the tracks from the one asked for, then the lead-out.
Outcome TocFormat0(const host::DiscImage& disc, const std::uint8_t* cdb, bool msf, Bytes& b) {
  const int last = disc.toc.firstTrack + static_cast<int>(disc.toc.tracks.size()) - 1;
  const int from = cdb[6];
  // 0xAA asks for the lead-out alone. A number below the first track, such as 0, lists them all.
  if (from != 0xAA && from > last) return {kInvalidField};
  b[2] = static_cast<std::uint8_t>(disc.toc.firstTrack);
  b[3] = static_cast<std::uint8_t>(last);
  // Grows the reply by one eight-byte entry and fills it by offset. The size is taken before the
  // resize, because it is where the entry starts.
  auto add = [&](std::uint8_t number, std::uint8_t control, std::uint32_t start) {
    const std::size_t at = b.size();
    b.resize(at + 8, 0);
    b[at + 1] = AdrControl(control);
    b[at + 2] = number;
    PutAddress(b, at + 4, start, msf, false);
  };
  if (from != 0xAA) {
    for (std::size_t i = 0; i < disc.toc.tracks.size(); ++i) {
      const int number = disc.toc.firstTrack + static_cast<int>(i);
      if (number >= from) add(static_cast<std::uint8_t>(number), disc.toc.tracks[i].control, disc.toc.tracks[i].start);
    }
  }
  // The lead-out has no control bits of its own here and takes the last track's. With tracks 1 to
  // 4 and 3 asked for, the entries are 3, 4 and 0xAA.
  add(0xAA, disc.toc.tracks.back().control, disc.toc.leadOut);
  return {kGood};
}

// Format 2: the raw Q entries of the lead-in, addresses always as MSF.
void TocFormat2(const host::DiscImage& disc, Bytes& b) {
  b[2] = 1;
  b[3] = 1;
  const bool anyData =
      std::any_of(disc.toc.tracks.begin(), disc.toc.tracks.end(), [](const auto& t) { return !t.audio(); });
  // An entry is 11 bytes, the first of them the session number. What the last three mean depends
  // on the point: a track number for 0xA0 and 0xA1, a start time for 0xA2 and the tracks.
  auto add = [&](std::uint8_t point, std::uint8_t control, std::uint8_t pmin, std::uint8_t psec, std::uint8_t pframe) {
    const std::size_t at = b.size();
    b.resize(at + 11, 0);
    b[at] = 1;
    b[at + 1] = AdrControl(control);
    b[at + 3] = point;
    b[at + 8] = pmin;
    b[at + 9] = psec;
    b[at + 10] = pframe;
  };
  auto msf = [](std::uint32_t f, int part) {
    return static_cast<std::uint8_t>(part == 0   ? f / (60 * FRAMES_PER_SECOND)
                                     : part == 1 ? f / FRAMES_PER_SECOND % 60
                                                 : f % FRAMES_PER_SECOND);
  };
  const int last = disc.toc.firstTrack + static_cast<int>(disc.toc.tracks.size()) - 1;
  add(0xA0, disc.toc.tracks.front().control, static_cast<std::uint8_t>(disc.toc.firstTrack), 0x00, 0);
  add(0xA1, disc.toc.tracks.back().control, static_cast<std::uint8_t>(last), 0, 0);
  add(0xA2, anyData ? 0x04 : 0x00, msf(disc.toc.leadOut, 0), msf(disc.toc.leadOut, 1), msf(disc.toc.leadOut, 2));
  for (std::size_t i = 0; i < disc.toc.tracks.size(); ++i) {
    const auto& t = disc.toc.tracks[i];
    add(static_cast<std::uint8_t>(disc.toc.firstTrack + static_cast<int>(i)), t.control, msf(t.start, 0),
        msf(t.start, 1), msf(t.start, 2));
  }
}

Outcome ReadToc(DriveModel& drive, const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
  const host::DiscImage& disc = *drive.disc();
  const bool msf = (cdb[1] & 0x02) != 0;
  std::uint8_t format = cdb[2] & 0x0F;
  if (format == 0) format = cdb[9] >> 6;  // the older place for it
  // The table itself (formats 0 to 2); the CD-Text the drive read from the
  // lead-in as it spun up comes at a plain command's time.
  if (format <= 2) drive.ChargeToc();
  // The header every format shares: two bytes of length, filled in at the end, and two that
  // formats 0 to 2 set to first and last track or session.
  Bytes b(4, 0);
  switch (format) {
    case 0x00:
      if (const Outcome o = TocFormat0(disc, cdb, msf, b); !o.sense.ok()) return o;
      break;
    case 0x01:  // one session, starting at the first track
      b[2] = 1;
      b[3] = 1;
      b.resize(12, 0);
      b[5] = AdrControl(disc.toc.tracks.front().control);
      b[6] = static_cast<std::uint8_t>(disc.toc.firstTrack);
      PutAddress(b, 8, disc.toc.tracks.front().start, msf, false);
      break;
    case 0x02:
      TocFormat2(disc, b);
      break;
    case 0x05:
      // The packs go out as the drive holds them. If it holds none, the reply is the bare header
      // with a length of 2.
      b.insert(b.end(), drive.cdTextPacks().begin(), drive.cdTextPacks().end());
      break;
    default:  // a pressed disc has no PMA or ATIP
      return {kInvalidField};
  }
  Put16(b, 0, static_cast<std::uint32_t>(b.size() - 2));
  return Answer(b, Get16(cdb + 7), data, length);
}

Outcome ReadDiscInformation(const DriveModel& drive, const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
  const host::DiscImage& disc = *drive.disc();
  Bytes b(34, 0);
  Put16(b, 0, 32);
  b[2] = 0x0E;  // last session and disc complete, not erasable
  b[3] = static_cast<std::uint8_t>(disc.toc.firstTrack);
  b[4] = 1;
  b[5] = static_cast<std::uint8_t>(disc.toc.firstTrack);
  b[6] = static_cast<std::uint8_t>(disc.toc.firstTrack + static_cast<int>(disc.toc.tracks.size()) - 1);
  b[7] = 0x20;  // unrestricted use
  // All ones stand for "no such address": a complete disc has no place for another session.
  Put32(b, 16, 0xFFFFFFFF);
  Put32(b, 20, 0xFFFFFFFF);
  return Answer(b, Get16(cdb + 7), data, length);
}

// Lists the features from the starting code on. Type 1 keeps those marked current, type 2 only the
// one with exactly that code, and other types keep them all. A code that isn't in the table gives
// a header with no features, not an error.
Outcome GetConfiguration(const DriveModel& drive, const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  const std::uint8_t requestType = cdb[1] & 0x03;
  const std::uint32_t startingFeature = Get16(cdb + 2);
  const bool disc = drive.disc() != nullptr;
  struct Feature {
    std::uint16_t code;
    bool current;
    Bytes body;
  };
  const std::vector<Feature> features = {
      {0x0000, true, {0x00, 0x08, static_cast<std::uint8_t>(disc ? 0x01 : 0x00), 0x00}},  // profile list: CD-ROM
      {0x0001, true, {0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00}},                   // core: ATAPI
      {0x0002, true, {0x02, 0x00, 0x00, 0x00}},                                           // morphing
      {0x0003, true, {0x29, 0x00, 0x00, 0x00}},                                           // removable: tray
      {0x001E, disc, {0x03, 0x00, 0x00, 0x00}},                                           // CD read, with CD-Text
      {0x0103, true, {0x07, 0x00, 0x00, 0xFF}},                                           // analogue audio play
  };
  Bytes b(8, 0);
  // The current profile, CD-ROM; it stays zero while there is no disc.
  if (disc) Put16(b, 6, 0x0008);
  for (const Feature& f : features) {
    if (f.code < startingFeature) continue;
    if (requestType == 0x02 && f.code != startingFeature) continue;
    if (requestType == 0x01 && !f.current) continue;
    const std::size_t at = b.size();
    b.resize(at + 4, 0);
    Put16(b, at, f.code);
    b[at + 2] = static_cast<std::uint8_t>(0x03 | (f.current ? 0x01 : 0x00));  // persistent, current
    b[at + 3] = static_cast<std::uint8_t>(f.body.size());
    b.insert(b.end(), f.body.begin(), f.body.end());
  }
  // The length field here is four bytes wide and doesn't count itself.
  Put32(b, 0, static_cast<std::uint32_t>(b.size() - 4));
  return Answer(b, Get16(cdb + 7), data, length);
}

Outcome GetEventStatus(DriveModel& drive, const std::uint8_t* cdb, std::uint8_t* data, std::size_t length) {
  // The bit asks for an answer at once. Without it the host wants to be told when something
  // happens, which this drive refuses.
  if ((cdb[1] & 0x01) == 0) return {kInvalidField};  // only polled
  Bytes b(4, 0);
  b[3] = 0x10;  // media events are all it reports
  if ((cdb[4] & 0x10) != 0) {
    b[2] = 0x04;
    b.resize(8, 0);
    b[4] = drive.TakeMediaEvent();
    // The state now, apart from the event: 0x01 for an open tray, 0x02 for a disc.
    b[5] = static_cast<std::uint8_t>((drive.trayOpen() ? 0x01 : 0) | (drive.disc() != nullptr ? 0x02 : 0));
  } else {
    b[2] = 0x80;  // no event of the classes asked for
  }
  Put16(b, 0, static_cast<std::uint32_t>(b.size() - 2));
  return Answer(b, Get16(cdb + 7), data, length);
}

// READ CD and READ CD MSF: audio sectors, 2352 bytes each, with no
// sub-channel after them; with C2 error pointers asked for (and the drive
// not told noc2), 294 bytes of them after each sector, or 296 with the
// block's own error byte and a pad.
Outcome ReadCd(DriveModel& drive, std::int32_t lba, std::uint32_t count, const std::uint8_t* cdb, std::uint8_t* data,
               std::size_t length) {
  if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
  if (drive.faults().noAudio) return {kInvalidCommand};
  const std::uint8_t sectorType = (cdb[1] >> 2) & 0x07;
  if (sectorType != 0 && sectorType != 1) return {kIllegalModeForTrack};  // only audio here
  const std::uint8_t c2 = (cdb[9] >> 1) & 0x03;
  // Only the two known layouts of error pointers pass, and sub-channel data is refused. Under noc2
  // a request for pointers fails instead of getting pointers that are all clear.
  if (c2 == 3 || (c2 != 0 && drive.faults().noC2) || (cdb[10] & 0x07) != 0) return {kInvalidField};
  // This comes before the range check, so a count of zero succeeds at any address.
  if ((cdb[9] & 0xF8) == 0 || count == 0) return {kGood};  // no part of the sector asked for
  const auto sectors = static_cast<std::int64_t>(drive.disc()->toc.leadOut) - LEAD_IN_FRAMES;
  // The sum is made in 64 bits, so a high address with a large count can't wrap round and pass.
  if (lba < 0 || lba + std::int64_t{count} > sectors) return {kLbaOutOfRange};
  const std::size_t pointers = c2 == 0 ? 0 : c2 == 1 ? kErrorPointerBytes : kErrorPointerBytes + 2;
  const std::size_t block = AUDIO_FRAME_BYTES + pointers;
  // No more than the buffer holds moves.
  const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(length / block, count));
  // Sectors are read here back to back, because in the caller's buffer they may lie further apart,
  // with error pointers between them.
  Bytes sectorBytes(std::size_t{room} * AUDIO_FRAME_BYTES);
  std::uint32_t good = 0;
  // Where the read fails partway, the good sectors before that point still go to the caller,
  // together with the sense.
  const Sense read = drive.ReadAudio(lba, room, sectorBytes.data(), good);
  if (pointers == 0) {
    const std::size_t n = std::size_t{good} * AUDIO_FRAME_BYTES;
    if (n > 0) std::memcpy(data, sectorBytes.data(), n);
    return {read, n};
  }
  for (std::uint32_t i = 0; i < good; ++i) {
    // Blocks in the output are one sector plus its pointers apart, while the source moves by a
    // sector alone.
    std::uint8_t* out = data + std::size_t{i} * block;
    std::memcpy(out, sectorBytes.data() + std::size_t{i} * AUDIO_FRAME_BYTES, AUDIO_FRAME_BYTES);
    std::uint8_t* flags = out + AUDIO_FRAME_BYTES;
    // Clear flags mean good bytes, so they are zeroed first and only a sector in the plan's c2
    // ranges gets some set.
    std::memset(flags, 0, pointers);
    const auto at = lba + static_cast<std::int32_t>(i);
    if (drive.faults().DamagedSector(at)) {
      FlagDamage(at, flags);
      if (pointers > kErrorPointerBytes) flags[kErrorPointerBytes] = 0x01;  // the block's own: some byte is in error
    }
  }
  return {read, std::size_t{good} * block};
}

Outcome PlayFrames(DriveModel& drive, std::int64_t from, std::int64_t to) {
  // The ends come in as signed 64-bit counts, so that an LBA before the lead-in is caught here and
  // doesn't turn into a huge unsigned start.
  if (from < 0 || to < 0) return {kLbaOutOfRange};
  return {drive.Play(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to))};
}

Outcome PlayMsf(DriveModel& drive, const std::uint8_t* cdb) {
  std::int64_t from = FramesOfMsf(cdb + 3);
  // The start is then the drive's position now, which already counts the lead-in as the MSF fields
  // do. Only the start has this special value.
  if (cdb[3] == 0xFF && cdb[4] == 0xFF && cdb[5] == 0xFF) from = drive.ReadPosition().absolute;  // from where it is
  return PlayFrames(drive, from, FramesOfMsf(cdb + 6));
}

}  // namespace

Outcome RunCommand(DriveModel& drive, const std::uint8_t* cdb, std::size_t cdbLength, std::uint8_t* data,
                   std::size_t length) {
  // These checks are what lets the handlers read their fields without looking at the length: up to
  // cdb[5] for the short commands, cdb[9] from 0x20 and cdb[11] from 0xA0.
  if (cdbLength < 6) return {kInvalidCommand};
  if (cdbLength < 10 && cdb[0] >= 0x20) return {kInvalidField};
  if (cdbLength < 12 && cdb[0] >= 0xA0) return {kInvalidField};
  switch (cdb[0]) {
    case kTestUnitReady:
      return {drive.Ready()};
    case kRequestSense: {
      std::uint8_t sense[kSenseBytes];
      // The sense is made from the drive's readiness at this moment, not from the last command
      // that failed. It is cut to the host's allocation length and then to the buffer.
      const std::size_t n = WriteSense(drive.Ready(), sense, std::min<std::size_t>(cdb[4], sizeof sense));
      const std::size_t m = std::min(n, length);
      std::memcpy(data, sense, m);
      return {kGood, m};
    }
    case kInquiry:
      return Inquiry(cdb, data, length);
    case kModeSense6:
      return ModeSense(drive, cdb, false, data, length);
    case kModeSense10:
      return ModeSense(drive, cdb, true, data, length);
    case kModeSelect6:
      return ModeSelect(drive, cdb, false, data, length);
    case kModeSelect10:
      return ModeSelect(drive, cdb, true, data, length);
    case kStartStopUnit:
      return StartStopUnit(drive, cdb);
    case kPreventAllow:
      drive.SetDoorLocked((cdb[4] & 0x01) != 0);
      return {kGood};
    case kReadCapacity:
      return ReadCapacity(drive, data, length);
    case kRead10:
    case kRead12:
      // A drive that isn't ready says so first; the complaint about the kind of track is for a
      // disc that is there.
      if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
      return {kIllegalModeForTrack};  // audio sectors have no user data of 2048 bytes
    case kReadSubChannel:
      return ReadSubChannel(drive, cdb, data, length);
    case kReadToc:
      return ReadToc(drive, cdb, data, length);
    case kReadDiscInformation:
      return ReadDiscInformation(drive, cdb, data, length);
    case kGetConfiguration:
      return GetConfiguration(drive, cdb, data, length);
    case kGetEventStatus:
      return GetEventStatus(drive, cdb, data, length);
    case kPlayAudio10: {
      // The address is signed: 0xFFFFFF6A is -150, the very start of the lead-in on a CD.
      const auto lba = static_cast<std::int32_t>(Get32(cdb + 2));
      // The end is the start plus the length. With a lead-in of 150 frames, LBA 0 and a length of
      // 300 play from 150 to 450.
      return PlayFrames(drive, std::int64_t{lba} + LEAD_IN_FRAMES, std::int64_t{lba} + LEAD_IN_FRAMES + Get16(cdb + 7));
    }
    case kPlayAudio12: {
      const auto lba = static_cast<std::int32_t>(Get32(cdb + 2));
      return PlayFrames(drive, std::int64_t{lba} + LEAD_IN_FRAMES, std::int64_t{lba} + LEAD_IN_FRAMES + Get32(cdb + 6));
    }
    case kPlayAudioMsf:
      return PlayMsf(drive, cdb);
    case kPauseResume:
      return {(cdb[8] & 0x01) != 0 ? drive.Resume() : drive.Pause()};
    case kStopPlayScan:
      if (const Sense ready = drive.Ready(); !ready.ok()) return {ready};
      drive.StopPlay();
      return {kGood};
    case kSetCdSpeed: {
      const std::uint32_t rate = Get16(cdb + 2);
      // Turns kB/s into a multiple: 1411 / 176 gives 8. Rates under 176 are raised to 1, because 0
      // is kept for "no limit", which 0xFFFF asks for.
      drive.speed = rate == 0xFFFF ? 0 : static_cast<int>(std::max<std::uint32_t>(rate / 176, 1));
      return {kGood};
    }
    case kReadCd:
      return ReadCd(drive, static_cast<std::int32_t>(Get32(cdb + 2)), Get24(cdb + 6), cdb, data, length);
    case kReadCdMsf: {
      const std::uint32_t from = FramesOfMsf(cdb + 3);
      const std::uint32_t to = FramesOfMsf(cdb + 6);
      // The end is the first frame not read. Equal ends make a count of zero, which ReadCd lets
      // through with no data.
      if (to < from) return {kInvalidField};
      // Subtracted as signed numbers, so a start inside the lead-in becomes a negative LBA and
      // ReadCd refuses it as out of range.
      return ReadCd(drive, static_cast<std::int32_t>(from) - static_cast<std::int32_t>(LEAD_IN_FRAMES), to - from, cdb,
                    data, length);
    }
    default:
      return {kInvalidCommand};
  }
}

// Needs only the first byte, except for start/stop, and checks the length itself, so it can be
// asked about a block that RunCommand would refuse.
CallKind KindOfCommand(const std::uint8_t* cdb, std::size_t cdbLength) {
  if (cdbLength == 0) return CallKind::kOther;
  switch (cdb[0]) {
    case kTestUnitReady:
    case kRequestSense:
    case kReadSubChannel:
    case kGetEventStatus:
      return CallKind::kStatus;
    case kReadToc:
    case kReadDiscInformation:
    case kReadCapacity:
      return CallKind::kToc;
    case kReadCd:
    case kReadCdMsf:
    case kRead10:
    case kRead12:
      return CallKind::kRead;
    case kPlayAudio10:
    case kPlayAudio12:
    case kPlayAudioMsf:
    case kPauseResume:
    case kStopPlayScan:
      return CallKind::kPlay;
    case kStartStopUnit:
      // The load/eject bit makes it a tray command, whether it opens or closes; without the bit it
      // starts or stops the disc and counts as play.
      if (cdbLength > 4 && (cdb[4] & 0x02) != 0) return CallKind::kEject;
      return CallKind::kPlay;
    default:
      return CallKind::kOther;
  }
}

}  // namespace fakecd
