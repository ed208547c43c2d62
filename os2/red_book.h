// Disc addresses as the CD-ROM device driver takes them: Red Book values
// (byte 0 frame 0-74, byte 1 second 0-59, byte 2 minute, byte 3 zero) and
// absolute frame counts, 75 frames a second. Absolute addresses count the
// 150 frames of lead-in before track 1; a logical block address does not.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t FRAMES_PER_SECOND = 75;
inline constexpr std::uint32_t FRAMES_PER_MINUTE = 60 * FRAMES_PER_SECOND;
inline constexpr std::uint32_t LEAD_IN_FRAMES = 150;
// A frame of audio is one sector of 2352 bytes: 588 stereo samples of 16 bits.
inline constexpr std::uint32_t SAMPLES_PER_FRAME = 588;
inline constexpr std::uint32_t SAMPLES_PER_SECOND = FRAMES_PER_SECOND * SAMPLES_PER_FRAME;
inline constexpr std::uint32_t AUDIO_FRAME_BYTES = SAMPLES_PER_FRAME * 2 * 2;

inline constexpr std::uint32_t RedBookMinute(std::uint32_t redBook) { return (redBook >> 16) & 0xFF; }
inline constexpr std::uint32_t RedBookSecond(std::uint32_t redBook) { return (redBook >> 8) & 0xFF; }
inline constexpr std::uint32_t RedBookFrame(std::uint32_t redBook) { return redBook & 0xFF; }

inline constexpr std::uint32_t FramesOfRedBook(std::uint32_t redBook) {
  return RedBookMinute(redBook) * FRAMES_PER_MINUTE + RedBookSecond(redBook) * FRAMES_PER_SECOND +
         RedBookFrame(redBook);
}

// Minutes above 255 do not fit a Red Book value; they are cut to their low byte.
inline constexpr std::uint32_t RedBookOfFrames(std::uint32_t frames) {
  return (frames / FRAMES_PER_MINUTE & 0xFF) << 16 | (frames / FRAMES_PER_SECOND % 60) << 8 |
         frames % FRAMES_PER_SECOND;
}

inline constexpr std::uint32_t RedBook(std::uint32_t minute, std::uint32_t second, std::uint32_t frame) {
  return minute << 16 | second << 8 | frame;
}

// A value a drive can take: second below 60, frame below 75, byte 3 zero.
inline constexpr bool IsValidRedBook(std::uint32_t redBook) {
  return RedBookSecond(redBook) < 60 && RedBookFrame(redBook) < FRAMES_PER_SECOND && (redBook >> 24) == 0;
}
