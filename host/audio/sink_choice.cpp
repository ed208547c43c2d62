/*
 * Turns a setting into a closure that opens the chosen sink anew at each call; nothing is opened
 * here.
 */
#include "host/audio/sink_choice.h"

#include "host/audio/alsa_sink.h"
#include "host/audio/pulse_sink.h"
#include "host/audio/silent_sink.h"
#include "host/audio/wav_sink.h"

namespace host::audio {

SinkOpener OpenerFor(const AudioSetting& setting, AudioClock& clock) {
  // The closures keep this pointer, so the clock must outlive them; they copy the strings, so the
  // setting need not.
  AudioClock* c = &clock;
  switch (setting.kind) {
    case AudioSetting::Kind::Auto:
      return [c](std::string& error) -> std::unique_ptr<AudioSink> {
        std::string pulseError;
        // With no session server PulseAudio is not tried and pulseError stays empty, so a failure
        // reports ALSA's reason alone.
        if (!SessionPulseServer().empty())
          if (auto sink = PulseSink::Open({}, pulseError)) return sink;
        if (auto sink = AlsaSink::Open("default", *c, error)) return sink;
        // Both failed: the error gives PulseAudio's reason first, then ALSA's.
        if (!pulseError.empty()) error = pulseError + "; " + error;
        return nullptr;
      };
    case AudioSetting::Kind::Alsa: {
      const std::string device = setting.argument.empty() ? "default" : setting.argument;
      return
          [c, device](std::string& error) -> std::unique_ptr<AudioSink> { return AlsaSink::Open(device, *c, error); };
    }
    case AudioSetting::Kind::Pulse: {
      // May be empty: PulseSink::Open then looks up the session's server at each call.
      const std::string server = setting.argument;
      return [server](std::string& error) -> std::unique_ptr<AudioSink> { return PulseSink::Open(server, error); };
    }
    case AudioSetting::Kind::Silent:
      return [c](std::string&) -> std::unique_ptr<AudioSink> { return std::make_unique<SilentSink>(*c); };
    case AudioSetting::Kind::Wav: {
      const std::string path = setting.argument;
      return [c, path](std::string& error) -> std::unique_ptr<AudioSink> { return WavSink::Open(path, *c, error); };
    }
  }
  return {};
}

}  // namespace host::audio
