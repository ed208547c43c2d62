// Concealment of samples known to be wrong, as a CD player hides what its
// error correction could not put right: each channel on its own, a short
// burst of bad samples is bridged by a straight line from the good sample
// before it to the good sample after it; a longer one falls from the last
// good value to silence over a few milliseconds, stays silent, and rises to
// the next good value over as many (never a step). Only the bad samples are
// changed: every good one passes as it came.
//
// Samples stream through in order. What cannot be decided yet (the bad
// samples at the end so far, whose good neighbour after them has not come)
// is held back: at most the whole of a short burst, then the last rise's
// length of a long one. The stream's start has nothing good before it: a
// short burst there takes the first good value after it, a long one starts
// silent. Its end (Finish) has nothing good after it: a short burst keeps
// the last good value, a long one falls to silence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::audio {

class Concealment {
 public:
  // `ramp`: the fall's and the rise's length in samples; bursts of up to
  // `bridged` samples are bridged (at least 2 * ramp, so that a fall and a
  // rise never overlap).
  explicit Concealment(std::size_t ramp = 132, std::size_t bridged = 264);

  // A new stream: nothing good before what comes next; what was held is dropped.
  void Reset();
  // Adds `samples` stereo samples (left and right interleaved). `bad` has
  // one flag a value, non-zero for a wrong one (nullptr: all good); with
  // `lost` all of them are wrong and `pcm` is not read (may be nullptr).
  // What is decided is appended to `out`, in order.
  void Add(const std::int16_t* pcm, const std::uint8_t* bad, std::size_t samples, std::vector<std::int16_t>& out,
           bool lost = false);
  // The stream ends here: what is held is decided and appended.
  void Finish(std::vector<std::int16_t>& out);
  // Stereo samples held back now.
  std::size_t Held() const { return held_.size() / 2; }
  // Whether anything is held or pending: while not, good samples pass
  // straight through.
  bool Idle() const { return held_.empty(); }

  // Since the object was made (Reset keeps them): the samples of a channel
  // replaced, and the longest burst of one channel, in samples.
  std::uint64_t concealed() const { return concealed_; }
  std::uint64_t longestBurst() const { return longest_; }
  // A line for the user saying what was concealed; empty when nothing was.
  std::string Note() const;

 private:
  struct Channel {
    bool haveGood = false;  // a good sample has come since the stream started
    std::int32_t lastGood = 0;
    bool inBurst = false;
    std::uint64_t burstFrom = 0;  // absolute index of the burst's first sample
    std::uint64_t filled = 0;     // of the burst's samples, how many are decided (a long burst's fall)
  };
  // Decides channel c's burst, which ended before absolute sample `end`,
  // with `next` the good value after it (none at the stream's end).
  void Close(int c, std::uint64_t end, bool haveNext, std::int32_t next);
  // Decides what of a long open burst cannot depend on what comes after it.
  void FillFall(int c, std::uint64_t end);
  void Put(int c, std::uint64_t at, std::int32_t value) {
    held_[2 * (at - heldFrom_) + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(value);
  }
  std::int32_t Fall(const Channel& ch, std::uint64_t k) const;
  // Appends to `out` what no open burst holds back.
  void Release(std::vector<std::int16_t>& out);

  std::size_t ramp_;
  std::size_t bridged_;
  std::array<Channel, 2> channels_{};
  std::uint64_t at_ = 0;  // absolute index of the next sample to come
  std::uint64_t heldFrom_ = 0;
  std::vector<std::int16_t> held_;  // samples [heldFrom_, at_)
  std::uint64_t concealed_ = 0;
  std::uint64_t longest_ = 0;
};

}  // namespace host::audio
