/*
 * Turns the text of the two sound settings into values by exact, case-sensitive matching. Both
 * parsers return nothing and fill error for text they do not accept; on success error is left as
 * it was, so a caller must test the returned optional, not the string.
 */
#include "host/audio/audio_setting.h"

namespace host::audio {

std::optional<AudioSetting> ParseAudioSetting(std::string_view text, std::string& error) {
  const std::size_t colon = text.find(':');
  // Without a colon, npos makes this the whole text. Just the first colon splits: alsa:hw:0 gives
  // the word alsa and the argument hw:0.
  const std::string_view word = text.substr(0, colon);
  const bool hasArgument = colon != std::string_view::npos;
  const std::string argument(hasArgument ? text.substr(colon + 1) : std::string_view{});
  auto fail = [&](const std::string& why) -> std::optional<AudioSetting> {
    error = std::string(kAudioVariable) + ": " + why + " (auto, analog, alsa:DEVICE, pulse, silent or wav:PATH)";
    return std::nullopt;
  };
  if (text.empty()) return AudioSetting{};
  if (word == "auto" || word == "silent") {
    if (hasArgument) return fail("'" + std::string(word) + "' takes no argument");
    return AudioSetting{word == "auto" ? AudioSetting::Kind::Auto : AudioSetting::Kind::Silent, {}};
  }
  if (word == "alsa" || word == "pulse" || word == "wav") {
    // A bare alsa or pulse passes with an empty argument, but a colon with nothing after it is
    // refused.
    if (hasArgument && argument.empty()) return fail("'" + std::string(word) + ":' needs a name after the colon");
    if (word == "wav" && !hasArgument) return fail("'wav' needs a file: wav:PATH");
    const AudioSetting::Kind kind = word == "alsa"    ? AudioSetting::Kind::Alsa
                                    : word == "pulse" ? AudioSetting::Kind::Pulse
                                                      : AudioSetting::Kind::Wav;
    return AudioSetting{kind, argument};
  }
  return fail("unknown value '" + std::string(text) + "'");
}

std::optional<bool> ParseDeemphasisSetting(std::string_view text, std::string& error) {
  if (text.empty() || text == "auto") return true;
  if (text == "off") return false;
  error = std::string(kDeemphasisVariable) + ": unknown value '" + std::string(text) + "' (auto or off)";
  return std::nullopt;
}

}  // namespace host::audio
