// Where the engine's audio goes: a device that plays 44.1 kHz 16-bit stereo
// and says how much of what it took has not been heard yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host::audio {

enum class SinkStatus {
  Ok,
  Underrun,  // the device ran dry and was restarted; everything taken before was heard
  Lost,      // the device is gone; no further write will succeed
};

struct SinkWrite {
  std::size_t accepted = 0;  // samples taken
  SinkStatus status = SinkStatus::Ok;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Takes as many of `samples` stereo samples as fit now, without waiting.
  virtual SinkWrite Write(const std::int16_t* pcm, std::size_t samples) = 0;
  // Samples taken but not heard yet; negative when the device is gone.
  virtual long Delay() = 0;
  // How long until there is room for a large write (0: now). The engine's
  // writer sleeps that long, or until a command wakes it.
  virtual std::int64_t UsUntilRoom() { return 20000; }
  // Throws away everything not heard yet; the next write starts afresh.
  virtual void Drop() = 0;
  // Throws away what may still be thrown away, where the sink itself can
  // place the cut: the samples taken before it are heard, those after it
  // never, and the next write goes right after the last sample heard. Returns
  // how many samples taken lie after the cut, or -1 when the sink cannot
  // say (the caller then takes its Delay and Drops).
  virtual long Cut() { return -1; }
  // Makes the device play what it holds even when that is less than it
  // waits for before starting (the end of a short range).
  virtual void Start() = 0;
  // Nothing is to be played for a while (paused, stopped, the range
  // over): a device that would otherwise run on empty stops until the next
  // write.
  virtual void Cork() {}
  // A device (a sound server's stream, an ALSA device) is given back once
  // nothing has played for kIdleCloseUs, and opened again at the next play;
  // a file is kept open for as long as the program plays.
  virtual bool ClosesWhenIdle() const { return false; }
  // Whether Delay is exactly what is still to be heard (a buffer drained on
  // our own clock), so that play may end the moment it says nothing is; a
  // device's or a server's is an estimate, and play ends a while after.
  virtual bool DelayIsExact() const { return false; }
  // A name for notes ("ALSA default", "silent").
  virtual std::string Name() const = 0;
};

// Opens the configured sink, or returns nothing and says why.
using SinkOpener = std::function<std::unique_ptr<AudioSink>(std::string& error)>;

}  // namespace host::audio
