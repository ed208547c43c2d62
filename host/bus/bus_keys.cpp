/*
 * Maps bus commands, volume levels and seek targets to key records. KeyOf and KeyWanted belong
 * together: the first may pick a key that toggles, the second tells whether pressing it moves the
 * player the right way.
 */
#include "host/bus/bus_keys.h"

#include <algorithm>
#include <cmath>

#include "os2/red_book.h"
#include "os2/scan_codes.h"

namespace host {
namespace {

constexpr int kVolumeStep = 5;
constexpr int kMaxVolume = 255;

KBDKEYINFO Extended(std::uint8_t scan, bool alt = false) {
  KBDKEYINFO key{};
  key.chScan = scan;
  key.fsState = alt ? KBDSTF_ALT : 0;
  return key;
}

// A key whose character is the number (0: no character, no scan code).
KBDKEYINFO NumberKey(std::uint32_t n) {
  KBDKEYINFO key{};
  key.chChar = static_cast<BYTE>(n);
  return key;
}

}  // namespace

KBDKEYINFO KeyOf(BusCommand command) {
  switch (command) {
    case BusCommand::Next:
      return Extended(SCAN_RIGHT);
    case BusCommand::Previous:
      return Extended(SCAN_LEFT);
    case BusCommand::Quit:
      return Extended(SCAN_ALT_X, true);
    case BusCommand::PlayPause:
    case BusCommand::Play:
    case BusCommand::Pause:
    case BusCommand::Stop:
      break;
  }
  // All four share the space bar, a toggle, so KeyWanted has to hold back a Play while playing and
  // a Pause while paused.
  KBDKEYINFO space{};
  space.chChar = ' ';
  space.chScan = SCAN_SPACE;
  return space;
}

bool KeyWanted(BusCommand command, bool haveDisc, bool paused) {
  switch (command) {
    case BusCommand::Quit:
      return true;
    case BusCommand::Play:
      return haveDisc && paused;
    case BusCommand::Pause:
    case BusCommand::Stop:
      return haveDisc && !paused;
    case BusCommand::Next:
    case BusCommand::Previous:
    case BusCommand::PlayPause:
      break;
  }
  return haveDisc;
}

int VolumeSteps(int current, double wanted) {
  // NaN would pass through clamp and leave lround without a defined result.
  if (!std::isfinite(wanted)) return 0;
  current = std::clamp(current, 0, kMaxVolume);
  const double target = std::clamp(wanted, 0.0, 1.0) * kMaxVolume;
  // From 100 to 0.5: the target is 127.5, and 27.5 / 5 = 5.5 rounds to 6 presses.
  const int steps = static_cast<int>(std::lround((target - current) / kVolumeStep));
  // Within the ends: the keys wrap past them.
  const int most = (kMaxVolume - current) / kVolumeStep;
  const int least = -(current / kVolumeStep);
  // From 252 to 1.0 rounding asks for one press, but most is 3 / 5 = 0, so none is made.
  return std::clamp(steps, least, most);
}

KBDKEYINFO VolumeKey(bool up) { return Extended(up ? SCAN_UP : SCAN_DOWN); }

std::vector<KBDKEYINFO> SeekToKeys(std::uint32_t frame) {
  const std::uint32_t address = RedBookOfFrames(frame);
  return {Extended(SCAN_SEEK_TO), NumberKey(RedBookMinute(address)), NumberKey(RedBookSecond(address)),
          NumberKey(RedBookFrame(address))};
}

}  // namespace host
