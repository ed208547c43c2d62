// How a drive says a command went: good, or a sense key with its
// additional sense code and qualifier (fixed-format sense data).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fakecd {

struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  std::int32_t information = -1;  // the LBA a medium error is about, or -1
  bool ok() const { return key == 0; }
};

inline constexpr Sense kGood{};
inline constexpr Sense kNoDiscTrayClosed{0x02, 0x3A, 0x01};  // NOT READY, MEDIUM NOT PRESENT
inline constexpr Sense kNoDiscTrayOpen{0x02, 0x3A, 0x02};
inline constexpr Sense kBecomingReady{0x02, 0x04, 0x01};    // NOT READY, BECOMING READY
inline constexpr Sense kUnrecoveredRead{0x03, 0x11, 0x00};  // MEDIUM ERROR
inline constexpr Sense kInvalidCommand{0x05, 0x20, 0x00};   // ILLEGAL REQUEST ...
inline constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidField{0x05, 0x24, 0x00};
inline constexpr Sense kSequenceError{0x05, 0x2C, 0x00};
inline constexpr Sense kRemovalPrevented{0x05, 0x53, 0x02};
inline constexpr Sense kIllegalModeForTrack{0x05, 0x64, 0x00};

inline constexpr std::size_t kSenseBytes = 18;

// Fixed-format sense data (response code 0x70) into at most room bytes;
// returns how many were written.
std::size_t WriteSense(const Sense& sense, std::uint8_t* into, std::size_t room);

// The errno the kernel's CD-ROM driver turns a failed command into.
int ErrnoOf(const Sense& sense);

}  // namespace fakecd
