// The demo disc's audio, made up as it is read: each track a short piece of
// its own (four bars of a chord progression on a pad, a bass line and a
// melody, repeated) in its own key, tempo and timbre, as long as the track,
// fading out at its end. The four bars of the track being read (about
// 2 MB, some tens of milliseconds to make) are made as they are first read,
// a block of about 0.1 s at a time, and kept, so that playing a piece costs
// no more than an image and a play starts at once. A frame always gives
// the same samples.
#pragma once

#include <cstddef>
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
  // Makes block `block` of the loop of track `piece`.
  void Make(int piece, std::size_t block);
  // After each read, a few blocks more, in the order they play: the loop is
  // whole within the first second or so of play (the reads that fill the
  // engine's ring at a start come one after another).
  void MakeAhead();
  static constexpr std::size_t kBlockSamples = 4096;
  static constexpr std::size_t kAheadBlocks = 4;
  DiscToc toc_;
  // The loop of one track, and which of its blocks are made (Read is
  // called from one thread).
  int loopTrack_ = -1;
  std::vector<std::int16_t> loop_;
  std::vector<bool> made_;
  std::size_t madeBlocks_ = 0;
  std::size_t nextToMake_ = 0;  // where making ahead goes on
};

}  // namespace host::audio
