/*
 * Hides wrong or lost samples in a stereo stream, each channel on its own. Add holds samples back
 * while the shape of a burst still depends on what follows it, and Release passes on what both
 * channels have settled. A short burst becomes a straight line between its good neighbours; a
 * longer one fades out, stays silent and fades in. Finish settles a burst left open at the end of
 * the stream.
 */
#include "host/audio/concealment.h"

#include <algorithm>
#include <cstdio>

#include "host/audio/audio_format.h"

namespace host::audio {

// With a limit of at least two ramps, a burst too long to bridge has room for a whole fall and a
// whole rise.
Concealment::Concealment(std::size_t ramp, std::size_t bridged) : ramp_(ramp), bridged_(std::max(bridged, 2 * ramp)) {}

// Held samples are discarded, not passed on; at_ and the totals for Note carry on.
void Concealment::Reset() {
  channels_ = {};
  held_.clear();
  heldFrom_ = at_;
}

// With a ramp of 3 and a last good sample of 400 this gives 300, 200, 100, then 0.
std::int32_t Concealment::Fall(const Channel& ch, std::uint64_t k) const {
  if (k >= ramp_ || !ch.haveGood) return 0;
  const auto r = static_cast<std::int32_t>(ramp_);
  return ch.lastGood * (r - static_cast<std::int32_t>(k)) / (r + 1);
}

void Concealment::FillFall(int c, std::uint64_t end) {
  Channel& ch = channels_[static_cast<std::size_t>(c)];
  const std::uint64_t length = end - ch.burstFrom;
  if (length <= bridged_) return;  // it may still be bridged
  // Long already: its start is a fall whatever comes after it; only its
  // last ramp's length may yet be a rise.
  const std::uint64_t to = length - ramp_;
  for (std::uint64_t k = ch.filled; k < to; ++k) Put(c, ch.burstFrom + k, Fall(ch, k));
  ch.filled = std::max(ch.filled, to);
}

void Concealment::Close(int c, std::uint64_t end, bool haveNext, std::int32_t next) {
  Channel& ch = channels_[static_cast<std::size_t>(c)];
  const std::uint64_t length = end - ch.burstFrom;
  ch.inBurst = false;
  if (length == 0) return;
  // Counted only on closing: a burst still open, or dropped by Reset, is not in the totals.
  concealed_ += length;
  longest_ = std::max(longest_, length);
  if (length <= bridged_) {
    // With no good sample on one side the line is flat at the other's value, with none at all it
    // is silence. From 0 to 400 over three samples: 100, 200, 300.
    const std::int32_t from = ch.haveGood ? ch.lastGood : (haveNext ? next : 0);
    const std::int32_t to = haveNext ? next : from;
    const auto d = static_cast<std::int32_t>(length + 1);
    for (std::uint64_t k = 0; k < length; ++k)
      Put(c, ch.burstFrom + k, from + (to - from) * static_cast<std::int32_t>(k + 1) / d);
    return;
  }
  const std::uint64_t riseFrom = length - ramp_;
  const auto r = static_cast<std::int32_t>(ramp_);
  // Starts at filled, since earlier positions may already have been released.
  for (std::uint64_t k = ch.filled; k < length; ++k) {
    std::int32_t value = Fall(ch, k);
    if (k >= riseFrom) value = haveNext ? next * static_cast<std::int32_t>(k - riseFrom + 1) / (r + 1) : 0;
    Put(c, ch.burstFrom + k, value);
  }
}

void Concealment::Add(const std::int16_t* pcm, const std::uint8_t* bad, std::size_t samples,
                      std::vector<std::int16_t>& out, bool lost) {
  if (samples == 0) return;
  const bool open = channels_[0].inBurst || channels_[1].inBurst;
  // Both tests matter: with a ramp of 0 a long burst can be open while nothing is held.
  if (held_.empty() && !open && bad == nullptr && !lost) {
    // Nothing wrong and nothing waiting: as it came.
    out.insert(out.end(), pcm, pcm + 2 * samples);
    for (std::size_t c = 0; c < 2; ++c) {
      channels_[c].haveGood = true;
      channels_[c].lastGood = pcm[2 * (samples - 1) + c];
    }
    at_ += samples;
    heldFrom_ = at_;
    return;
  }
  const std::size_t base = held_.size();
  if (lost)
    held_.resize(base + 2 * samples, 0);
  else
    held_.insert(held_.end(), pcm, pcm + 2 * samples);
  for (std::size_t i = 0; i < samples; ++i) {
    for (int c = 0; c < 2; ++c) {
      Channel& ch = channels_[static_cast<std::size_t>(c)];
      const std::size_t v = 2 * i + static_cast<std::size_t>(c);
      if (lost || (bad != nullptr && bad[v] != 0)) {
        if (!ch.inBurst) {
          ch.inBurst = true;
          ch.burstFrom = at_ + i;
          ch.filled = 0;
        }
        continue;
      }
      const std::int32_t value = held_[base + v];
      // at_ still names the block's first sample here, so it moves on only after the loop.
      if (ch.inBurst) Close(c, at_ + i, true, value);
      ch.haveGood = true;
      ch.lastGood = value;
    }
  }
  at_ += samples;
  for (int c = 0; c < 2; ++c)
    if (channels_[static_cast<std::size_t>(c)].inBurst) FillFall(c, at_);
  Release(out);
}

void Concealment::Finish(std::vector<std::int16_t>& out) {
  for (int c = 0; c < 2; ++c)
    if (channels_[static_cast<std::size_t>(c)].inBurst) Close(c, at_, false, 0);
  Release(out);
}

void Concealment::Release(std::vector<std::int16_t>& out) {
  std::uint64_t limit = at_;
  for (const Channel& ch : channels_) {
    if (!ch.inBurst) continue;
    const std::uint64_t length = at_ - ch.burstFrom;
    // The channels leave interleaved, so the slower one sets the limit.
    limit = std::min(limit, length <= bridged_ ? ch.burstFrom : ch.burstFrom + ch.filled);
  }
  const auto n = static_cast<std::ptrdiff_t>(2 * (limit - heldFrom_));
  out.insert(out.end(), held_.begin(), held_.begin() + n);
  held_.erase(held_.begin(), held_.begin() + n);
  heldFrom_ = limit;
}

// A frame of 588 samples lost in both channels adds 1176 to the count, but its burst is 588 long,
// 13.33 ms.
std::string Concealment::Note() const {
  if (concealed_ == 0) return {};
  char line[160];
  std::snprintf(line, sizeof line,
                "concealed %llu bad samples (each channel's counted); the longest burst %llu sample%s, %.2f ms",
                static_cast<unsigned long long>(concealed_), static_cast<unsigned long long>(longest_),
                longest_ == 1 ? "" : "s", static_cast<double>(UsOfSamples(longest_)) / 1000);
  return line;
}

}  // namespace host::audio
