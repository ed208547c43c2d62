/*
 * Turns three setting texts into one RealDriveSettings, checking audio, then speed, then paranoia,
 * and giving up at the first bad one. An empty speed or paranoia keeps the struct's default.
 */
#include "host/drive/real_drive_settings.h"

namespace host {

std::optional<RealDriveSettings> ParseRealDriveSettings(std::string_view audio, std::string_view speed,
                                                        std::string_view paranoia, std::string& error) {
  RealDriveSettings settings;
  if (audio == "analog") {
    settings.route = CdioAudio::Route::Analog;
  } else if (audio.rfind("analog:", 0) == 0) {
    error = std::string(audio::kAudioVariable) + ": 'analog' takes no argument";
    return std::nullopt;
  } else {
    const std::optional<audio::AudioSetting> sound = audio::ParseAudioSetting(audio, error);
    if (!sound) return std::nullopt;
    settings.sound = *sound;
    // An automatic sound setting leaves the route open too; a setting of another kind commits the
    // drive to digital reads.
    settings.route =
        sound->kind == audio::AudioSetting::Kind::Auto ? CdioAudio::Route::Auto : CdioAudio::Route::Digital;
  }

  if (!speed.empty()) {
    int value = 0;
    bool digits = speed.size() <= 2;
    for (const char c : speed) {
      digits = digits && c >= '0' && c <= '9';
      // "16" becomes 1, then 1 * 10 + 6.
      value = value * 10 + (c - '0');
    }
    if (!digits || value > kMostSpeed) {
      error = std::string(kSpeedVariable) + ": '" + std::string(speed) + "' is not a speed (0 to " +
              std::to_string(kMostSpeed) + ", times the audio rate; 0 leaves the drive alone)";
      return std::nullopt;
    }
    settings.speed = value;
  }

  if (paranoia == "on") {
    settings.paranoia = true;
  } else if (!paranoia.empty() && paranoia != "off") {
    error = std::string(kParanoiaVariable) + ": '" + std::string(paranoia) + "' is neither on nor off";
    return std::nullopt;
  }
  return settings;
}

}  // namespace host
