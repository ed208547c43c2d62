#include "host/audio/sample_pacer.h"

#include <algorithm>

#include "host/audio/audio_format.h"

namespace host::audio {

std::size_t SamplePacer::Drain() {
  const std::int64_t now = clock_.NowUs();
  if (queued_ == 0) {
    since_ = now;
    carry_ = 0;
    return 0;
  }
  if (now <= since_) return 0;
  const std::uint64_t micro = static_cast<std::uint64_t>(now - since_) * SAMPLES_PER_SECOND + carry_;
  since_ = now;
  const std::size_t taken = std::min<std::size_t>(queued_, micro / 1000000);
  carry_ = micro % 1000000;
  queued_ -= taken;
  return taken;
}

void SamplePacer::Add(std::size_t samples) {
  if (queued_ == 0) {
    since_ = clock_.NowUs();
    carry_ = 0;
  }
  queued_ += std::min(samples, Room());
}

std::int64_t SamplePacer::UsUntilRoom() const {
  // Half the buffer at a time: the writer wakes once a buffer's half has
  // played, and the other half is always left to play.
  const std::size_t want = std::min(capacity_, std::max<std::size_t>(capacity_ / 2, 4 * SAMPLES_PER_FRAME));
  if (queued_ + want <= capacity_) return 0;
  // Until that has drained (part of it may have since the last drain).
  const std::size_t need = queued_ + want - capacity_;
  return std::max<std::int64_t>(UsOfSamples(need) + 500 - (clock_.NowUs() - since_), 0);
}

}  // namespace host::audio
