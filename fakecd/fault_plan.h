// The faults the stand-in drive is told to show (ZQFAKECD_FAULTS): a delay
// on every call, a hang of one kind of call, unreadable sectors, sectors
// that read with a few wrong samples, a disc that goes away after a while,
// a drive that will not read audio and one that gives no C2 error pointers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakecd {

// The kinds of drive call a hang can be aimed at.
enum class CallKind : std::uint8_t { kOpen, kStatus, kToc, kRead, kPlay, kEject, kOther };
inline constexpr std::size_t kHangKinds = 6;  // every kind but kOther

struct FaultPlan {
  std::chrono::milliseconds delay{0};                        // on every open, ioctl and read
  std::array<std::chrono::milliseconds, kHangKinds> hang{};  // by CallKind
  std::vector<std::pair<std::int32_t, std::int32_t>> bad;    // unreadable LBAs, both ends included
  std::vector<std::pair<std::int32_t, std::int32_t>> c2;     // LBAs read with damaged samples (DamagedSectors)
  std::optional<std::chrono::milliseconds> remove;           // since the library was loaded
  bool noAudio = false;
  bool noC2 = false;  // the drive gives no C2 error pointers, and says so

  bool BadSector(std::int32_t lba) const;
  bool DamagedSector(std::int32_t lba) const;
  std::chrono::milliseconds HangFor(CallKind kind) const;
};

// Parses a comma-separated list: delay=MS, hang=CALL:SECONDS (CALL one of
// open, status, toc, read, play, eject), bad=LBA-LBA (or one LBA),
// c2=LBA-LBA (or one LBA), remove=SECONDS, noaudio, noc2. Seconds may have a fraction. On a mistake,
// reason names the entry and what is wrong with it.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text, std::string& reason);

}  // namespace fakecd
