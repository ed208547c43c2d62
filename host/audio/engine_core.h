// The sound engine's state and decisions, with no threads and no clock of
// its own: commands come in, the reader asks what to read and hands back
// what it read, the writer asks what to write and says what the sink took
// and how much it still holds. Every command starts a new generation; a
// read or write begun under an older one is thrown away when it comes back.
//
// Positions are absolute samples (frame * 588 + offset), so a pause and a
// resume meet at the exact sample.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "host/audio/audio_format.h"
#include "host/audio/audio_notes.h"
#include "host/audio/audio_sink.h"
#include "host/audio/channel_gains.h"
#include "host/audio/concealment.h"
#include "host/audio/deemphasis.h"

namespace host::audio {

class EngineCore {
 public:
  struct Params {
    std::uint32_t ringFrames = 300;  // 4 s read ahead of what the sink holds
    // Reading starts again below this: at 4 s, after each of the writer's
    // wakes (it takes 2 s a time), so the source is read every 2 s and a
    // disc taken out is seen within that.
    std::uint32_t lowWaterFrames = 300;
    std::uint32_t readFrames = 16;
    std::uint32_t prerollFrames = 38;  // 0.5 s in the ring before the first write
    std::uint32_t writeFrames = 19;    // a quarter of a second a job (a file takes at most that a write)
    int retries = 2;                   // further tries of an unreadable frame (retryable sources)
    std::int64_t retryGapUs = 100000;
    std::uint32_t badFramesLimit = 75;  // consecutive unreadable frames that end play
    std::int64_t stallLimitUs = 15000000;
    int underrunLimit = 3;             // underruns in a row with nothing heard: the sink is lost
    std::int64_t endSlackUs = 100000;  // how much later than first said the end may come
    bool deemphasis = true;            // de-emphasize the stretches that ask for it
    std::uint32_t rampSamples = 132;   // 3 ms: the level rises over them after every jump, and falls before it
    // Bad samples (flagged by the source, or a whole frame that would not
    // read) are concealed: up to this many in a row of a channel are
    // bridged by a line; a longer run falls to silence over rampSamples
    // and rises back over as many.
    std::uint32_t bridgedSamples = 264;
    std::int64_t stillUs = 200000;         // a sink that shows no progress this long has stopped
    std::int64_t extrapolateUs = 2500000;  // the head runs on between sink reports at most this long: longer
                                           // than the writer sleeps between writes (half a paced buffer)
    // Once a range that runs on into the next track has been heard, how
    // long the next track goes on being heard without the play of it that
    // takes it up: after that it is cut, as a stop would.
    std::int64_t joinWaitUs = 1000000;
  };
  enum class State { Idle, Playing, Paused, Ended };
  struct ReadJob {
    std::uint64_t gen = 0;
    std::uint32_t frame = 0;
    std::uint32_t count = 0;
  };
  struct WriteJob {
    std::uint64_t gen = 0;
    std::vector<std::int16_t> pcm;
    std::size_t samples = 0;
    bool last = false;  // the range's last samples
  };

  EngineCore() : EngineCore(Params{}, nullptr) {}
  EngineCore(Params params, AudioNotes* notes)
      : params_(params), notes_(notes), concealment_(params.rampSamples, params.bridgedSamples) {}

  // Commands. Play plays [start, end) in absolute frames. A range that
  // ends on the start of an audio track that follows another (SetTracks)
  // runs on into it, with nothing dropped: play counts as ended once the
  // range's last sample is heard, and a play from there (the next track)
  // takes up what is already on its way, untouched. Any other command cuts
  // it, as a jump does.
  void Play(std::uint32_t start, std::uint32_t end, std::int64_t now);
  void Pause(std::int64_t now);
  bool Resume(std::int64_t now);
  void Stop(std::int64_t now);
  void SetRetryable(bool retryable) { retryable_ = retryable; }
  // Whether the sink's delay is exact (see AudioSink::DelayIsExact).
  void SetExactDelay(bool exact) { exactDelay_ = exact; }
  // New gains. While playing, what the sink holds was scaled with the old
  // ones: it is dropped and play goes on from the sample being heard, so
  // the change is heard at once however deep the sink's buffer.
  void SetChannels(const Channels& channels, std::int64_t now);
  const Channels& channels() const { return channels_; }
  // The stretches mastered with pre-emphasis (in order): they are played
  // de-emphasized, everything else as it is read, bit for bit.
  void SetEmphasis(std::vector<FrameRange> ranges) { emphasis_ = std::move(ranges); }
  // The disc's audio tracks (AudioTracks): where play runs on.
  void SetTracks(std::vector<FrameRange> tracks) { tracks_ = std::move(tracks); }

  // The reader.
  std::optional<ReadJob> NextRead(std::int64_t now);
  // `bad`, when not nullptr, flags the values the source marked wrong in
  // the frames it read (a flag a value, as AudioSource::ReadMarked).
  void ReadDone(const ReadJob& job, const std::int16_t* pcm, const bool* ok, std::int64_t now,
                const std::uint8_t* bad = nullptr);
  // Whether the reader has work now (the writer wakes it when this turns true).
  bool WantsRead() const {
    return state_ == State::Playing && !onClock_ && startKnown_ && !readInFlight_ && retryAt_ < 0 &&
           readPos_ < EndFrame() && (filling_ || RingFrames() < params_.lowWaterFrames);
  }
  // When a pending retry is due (-1: none).
  std::int64_t RetryAt() const { return state_ == State::Playing ? retryAt_ : -1; }

  // The writer.
  std::uint64_t Gen() const { return gen_; }
  // How many plays have taken up a range's run-on (no new generation, but
  // the range's end is due at another moment).
  std::uint64_t TakeUps() const { return takeUps_; }
  std::optional<WriteJob> NextWrite(std::int64_t now);
  void Written(std::uint64_t gen, std::size_t accepted, SinkStatus status, long delay, std::int64_t now);
  // The sink's delay between writes (while draining or starved).
  void Observe(std::uint64_t gen, long delay, std::int64_t now);
  // The writer dropped what the sink held of generation `gen`, of which it
  // had written `written` samples, with `delay` still unheard at `now`,
  // just before; the first `faded` of those were then played as a fall.
  // `placed`: the sink placed the cut itself, and `delay` is exactly what
  // is never heard; `exact`: what was heard went on up to the cut (not
  // stopped at once wherever a device was).
  void Dropped(std::uint64_t gen, std::uint64_t written, long delay, std::size_t faded, std::int64_t now,
               bool placed = false, bool exact = true);
  // Whether the writer should keep asking the sink how far it is.
  bool NeedsObserving() const { return state_ == State::Playing && written_ > 0 && !onClock_; }
  // How long until the writer should look again though nothing else calls
  // for it: the moment the range's last sample is heard while play runs on
  // past it, or the end of the wait for the play that takes it up (-1:
  // nothing is due).
  std::int64_t UsUntilDue(std::int64_t now);
  // Whether the drop the writer makes on its way from generation `from` to
  // `to` is a change of gains alone: no fall, the new gains ramp in.
  bool GainsChangedOnly(std::uint64_t from, std::uint64_t to) const {
    return to == gainsGen_ && from >= gainsFromGen_ && from < gainsGen_;
  }
  // Whether the sink has been seen taking any of this play's samples: until
  // it has, the writer keeps asking (the head moves only from its reports).
  bool SinkHasPlayed() const { return heard_ > 0; }
  bool AllHanded() const { return state_ == State::Playing && handed_ == SegmentLength(); }
  bool SinkLost() const { return sinkLost_; }
  // Whether generation `gen`'s play ended by itself with its last sample
  // heard: nothing of it is left to fall from at the drop after it.
  bool HeardToEnd(std::uint64_t gen) const { return gen == heardToEndGen_; }
  // Whether a play has ended by itself since the last call.
  bool TakeEnded() { return std::exchange(endedByItself_, false); }
  std::uint32_t RampSamples() const { return params_.rampSamples; }
  // A fresh sink took over from a lost one (or from the clock): play goes
  // on from what was heard.
  void SinkReplaced(std::int64_t now);
  // No sink: play goes on from what was heard by the clock alone, nothing
  // read or written, until SinkReplaced.
  void RunOnClock(std::int64_t now);
  bool OnClock() const { return onClock_; }
  // Set by Play and Resume: a moment to try the real sink again.
  bool TakeSinkRetry() { return std::exchange(sinkRetry_, false); }
  // Ends play when a read has hung too long or the tail has had its time.
  void Tick(std::int64_t now);

  // Queries.
  std::uint64_t HeardSample(std::int64_t now);
  std::uint32_t HeardFrame(std::int64_t now) {
    return static_cast<std::uint32_t>(HeardSample(now) / SAMPLES_PER_FRAME);
  }
  // Ended once a range that runs on has been heard.
  State state() const { return overrun_ ? State::Ended : state_; }
  bool Active() const { return state_ == State::Playing && !overrun_; }
  bool Paused() const { return state_ == State::Paused; }
  std::uint64_t badFrames() const { return badFrames_; }
  std::uint64_t underruns() const { return underruns_; }
  // What has been concealed since the engine was made.
  const Concealment& concealment() const { return concealment_; }

 private:
  struct Chunk {
    std::uint64_t first = 0;  // absolute sample of pcm[0]
    std::vector<std::int16_t> pcm;
    std::size_t used = 0;  // samples already handed to the writer
  };

  std::uint64_t SegmentLength() const { return segEnd_ - segStart_; }
  std::uint32_t EndFrame() const { return static_cast<std::uint32_t>(segEnd_ / SAMPLES_PER_FRAME); }
  std::uint32_t RingFrames() const {
    return static_cast<std::uint32_t>((ringSamples_ + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME);
  }
  void BeginSegment(std::uint64_t startSample, std::int64_t now);
  // Drops what was handed out and plays on from the sample being heard
  // (exact once the writer has reported its drop), within the same range.
  void Requeue(std::int64_t now);
  // Whether this play takes up the range running on past its end.
  bool TakesUp(std::uint64_t from, std::uint64_t to) const;
  // Adds a frame read (one that could not be read without pcm), `frames`
  // with those to come of the same read, its values marked wrong in `bad`
  // (nullptr: none); `open` says the ring's last chunk is this read's.
  void Push(std::uint32_t frame, const std::int16_t* pcm, const std::uint8_t* bad, std::uint32_t frames, bool& open);
  // The ring's last chunk, a new one unless `open`.
  std::vector<std::int16_t>& Tail(std::size_t reserve, bool& open);
  void End(const char* note);
  // De-emphasizes what of `samples` samples from absolute sample `first`
  // lies in an emphasized stretch.
  void Deemphasize(std::int16_t* pcm, std::uint64_t first, std::size_t samples);
  std::uint64_t HeardInSegment(std::int64_t now);
  // Of `written` samples, first taken by the sink at `firstWriteAt`, how
  // many are still to be heard at `now` by a delay of `delay`: no sink
  // plays faster than time passes, whatever its estimate says.
  std::uint64_t Held(long delay, std::uint64_t written, std::int64_t firstWriteAt, std::int64_t now) const;

  Params params_;
  AudioNotes* notes_;
  Channels channels_;
  bool retryable_ = false;
  bool exactDelay_ = false;
  std::vector<FrameRange> emphasis_;
  Deemphasis deemphasis_;
  std::uint64_t deemphasisAt_ = UINT64_MAX;  // the absolute sample the filter's state leads up to
  std::vector<FrameRange> tracks_;
  // A change of gains (or a run of them, one after the other): the
  // generation it made, the one playing before it, and the gains the new
  // ones ramp from.
  std::uint64_t gainsGen_ = 0;
  std::uint64_t gainsFromGen_ = 0;
  Channels oldChannels_;

  State state_ = State::Idle;
  std::uint64_t gen_ = 1;
  std::uint64_t position_ = 0;  // absolute sample while not playing

  // The segment being played: [segStart_, segEnd_) in absolute samples, read
  // and written; the range asked for ends at rangeEnd_, at or before segEnd_.
  std::uint64_t segStart_ = 0;
  std::uint64_t segEnd_ = 0;
  std::uint64_t rangeEnd_ = 0;
  bool overrun_ = false;  // the range has been heard, and play runs on past it
  std::uint64_t takeUps_ = 0;
  std::int64_t overrunAt_ = 0;
  std::int64_t segBegunAt_ = 0;
  bool startKnown_ = true;  // false after a resume until the pause's exact sample is known
  bool priming_ = false;
  bool joined_ = false;      // the segment goes on from the one before, heard to its end
  bool endedHeard_ = false;  // play ended with the segment's last sample heard
  bool endedByItself_ = false;
  std::uint64_t heardToEndGen_ = 0;  // the generation of the last play heard to its end

  // Reading.
  std::uint32_t readPos_ = 0;
  bool readInFlight_ = false;
  std::int64_t readStartedAt_ = 0;
  bool filling_ = true;
  std::uint32_t retryFrame_ = 0;
  int retryCount_ = 0;
  std::int64_t retryAt_ = -1;
  std::uint32_t consecutiveBad_ = 0;
  std::uint64_t badFrames_ = 0;
  std::deque<Chunk> ring_;
  std::uint64_t ringSamples_ = 0;
  // Between the reads and the ring: what comes in passes through, its bad
  // samples concealed (the few it holds back are not in the ring yet).
  Concealment concealment_;

  // Writing and hearing, in samples of the segment.
  std::uint64_t handed_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t heard_ = 0;
  std::uint64_t reported_ = 0;
  std::int64_t stampAt_ = -1;
  std::int64_t firstWriteAt_ = -1;  // when the sink took the segment's first samples
  bool running_ = false;
  std::int64_t tailDeadline_ = -1;
  std::int64_t tailFirst_ = -1;
  int underrunsInARow_ = 0;
  std::uint64_t underrunMark_ = 0;
  std::uint64_t underruns_ = 0;
  bool sinkLost_ = false;
  bool sinkRetry_ = false;
  bool onClock_ = false;
  std::uint64_t lastWrittenGen_ = 0;

  // The pause whose exact sample the writer has yet to report.
  std::uint64_t pausedGen_ = 0;
  std::uint64_t pausedSegStart_ = 0;
  std::int64_t pausedFirstWriteAt_ = -1;
  bool pauseExact_ = true;
};

}  // namespace host::audio
