// Where the engine's audio comes from: something that reads frames (sectors)
// of CD audio at an absolute frame address.
#pragma once

#include <cstdint>

namespace host::audio {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Reads `count` frames starting at absolute frame `frame` into `pcm`
  // (count * 1176 values, left and right interleaved, host byte order).
  // ok[i] says whether frame i was read; what a frame not read holds is
  // never used (the engine conceals the whole frame).
  // May block (a real drive can take seconds); it is called from one thread.
  virtual void Read(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok) = 0;
  // Read, and with it the samples of the frames read that the source knows
  // are wrong (a drive's error pointers): `bad` has room for a flag a value
  // (count * 1176), non-zero for a wrong one. Returns whether it marked any;
  // when it returns false, `bad` holds nothing to be read. A source that
  // cannot tell reads as Read does and marks none.
  virtual bool ReadMarked(std::uint32_t frame, std::uint32_t count, std::int16_t* pcm, bool* ok,
                          std::uint8_t* /*bad*/) {
    Read(frame, count, pcm, ok);
    return false;
  }
  // Whether reading a failed frame again can succeed (a scratched disc can,
  // a truncated file cannot).
  virtual bool Retryable() const { return false; }
};

}  // namespace host::audio
