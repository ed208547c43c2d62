// The demo disc's audio, made up as it is read: each track a short piece of
// its own (four bars of a chord progression on a pad, a bass line and a
// melody, repeated) in its own key, tempo and timbre, as long as the track,
// fading out at its end. The four bars of the track being read are made
// at its first read, all at once (about 2 MB, some tens of milliseconds),
// and kept, so that playing a piece costs no more than an image. A frame
// always gives the same samples.
#pragma once

#include <vector>

#include "host/audio/audio_source.h"
#include "host/image/disc_toc.h"

namespace host::audio {

class DemoSource : public AudioSource {
 public:
  explicit DemoSource(DiscToc toc) : toc_(std::move(toc)) {}
  void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) override;

 private:
  void Frame(std::uint32_t frame, std::int16_t* pcm);
  DiscToc toc_;
  // The loop of one track (Read is called from one thread).
  int loopTrack_ = -1;
  std::vector<std::int16_t> loop_;
};

}  // namespace host::audio
