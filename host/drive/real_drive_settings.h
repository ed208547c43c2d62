// The settings that say how a real drive's audio is played:
//   ZEMBROVALITHQUARNEX_AUDIO     also "analog": the drive's own audio output
//                                 (disc images, which have none, play as with auto)
//   ZEMBROVALITHQUARNEX_SPEED     the read speed set once per disc for digital
//                                 play, in times the audio rate; 0 leaves the drive alone
//   ZEMBROVALITHQUARNEX_PARANOIA  on: digital reads through libcdio-paranoia
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/audio/audio_setting.h"
#include "host/drive/cdio_drive.h"

namespace host {

inline constexpr const char* kSpeedVariable = "ZEMBROVALITHQUARNEX_SPEED";
inline constexpr const char* kParanoiaVariable = "ZEMBROVALITHQUARNEX_PARANOIA";
// Four times the audio rate refills a few seconds of audio in well under a
// second and then lets the drive idle, far quieter than its top speed.
inline constexpr int kDefaultSpeed = 4;
inline constexpr int kMostSpeed = 99;

struct RealDriveSettings {
  audio::AudioSetting sound;  // where digital audio goes (images and real drives)
  CdioAudio::Route route = CdioAudio::Route::Auto;
  bool paranoia = false;
  int speed = kDefaultSpeed;
};

// The three values as the environment gives them (empty when unset).
// Nothing and a single-line error naming the setting when one is malformed.
std::optional<RealDriveSettings> ParseRealDriveSettings(std::string_view audio, std::string_view speed,
                                                        std::string_view paranoia, std::string& error);

}  // namespace host
