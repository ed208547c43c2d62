// The demo disc's audio, made up as it is read: each track a short piece of
// its own (a chord progression on a pad, a bass line and a melody) in its own
// key, tempo and timbre, as long as the track, fading out at its end.
// Nothing is stored; a frame always gives the same samples.
#pragma once

#include "host/audio/audio_source.h"
#include "host/image/disc_toc.h"

namespace host::audio {

class DemoSource : public AudioSource {
 public:
  explicit DemoSource(DiscToc toc) : toc_(std::move(toc)) {}
  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override;

 private:
  void Frame(std::uint32_t frame, std::int16_t* pcm) const;
  DiscToc toc_;
};

}  // namespace host::audio
