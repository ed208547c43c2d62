// The sound setting, ZEMBROVALITHQUARNEX_AUDIO: where the drives' audio goes.
//   auto          a sound server when one answers, else ALSA default, else silence
//   alsa[:DEVICE] an ALSA device (default: "default")
//   pulse[:SERVER] a PulseAudio (or pipewire-pulse) server
//   silent        nothing heard; the head still moves in real time
//   wav:PATH      a WAV file of exactly what a listener would hear
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::audio {

struct AudioSetting {
  enum class Kind { Auto, Alsa, Pulse, Silent, Wav };
  Kind kind = Kind::Auto;
  std::string argument;  // ALSA device, server or file; empty for the defaults
  bool operator==(const AudioSetting&) const = default;
};

inline constexpr const char* kAudioVariable = "ZEMBROVALITHQUARNEX_AUDIO";

// An unset or empty value is auto. A malformed one gives nothing and a
// single-line error.
std::optional<AudioSetting> ParseAudioSetting(std::string_view text, std::string& error);

// ZEMBROVALITHQUARNEX_DEEMPHASIS: whether tracks mastered with pre-emphasis
// are de-emphasized: auto (also unset or empty) yes, off no. Anything else
// gives nothing and a single-line error.
inline constexpr const char* kDeemphasisVariable = "ZEMBROVALITHQUARNEX_DEEMPHASIS";
std::optional<bool> ParseDeemphasisSetting(std::string_view text, std::string& error);

}  // namespace host::audio
