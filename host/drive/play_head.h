// Where a drive's play is on the disc and how it moves, whatever carries it
// out: the platform clock (silent play), the sound engine (audible play),
// or a real drive's own analogue output. A drive holds one head and asks
// it; the rule every drive shares is written here once: the first stop
// pauses, a stop while paused ends play.
#pragma once

#include <cstdint>
#include <memory>

#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/deemphasis.h"
#include "host/drive/drive.h"

namespace host {

class PlayHead {
 public:
  enum class State { Idle, Playing, Paused };

  virtual ~PlayHead() = default;

  // Plays [from, to), absolute frames the drive has checked; from == to
  // plays nothing and ends play. On failure the head is as the device that
  // refused left it.
  virtual APIRET Play(std::uint32_t from, std::uint32_t to) = 0;
  // Playing: pauses (resume goes on from there); paused: ends play; idle:
  // nothing. Fails only when the state cannot be read or the device
  // refuses, and then leaves play as it was.
  APIRET Stop();
  // Paused: play goes on from where it stood; playing: nothing to do;
  // idle: ERROR_DRV_GENERAL_FAILURE, nothing to resume.
  virtual APIRET Resume();
  // Ends play whatever its state (the head stays where it is): a second
  // stop, or another head taking over.
  virtual APIRET End() = 0;

  // Where the head is now: what the listener hears, absolute frames.
  // On failure `frame` is left alone.
  virtual APIRET Position(std::uint32_t& frame) = 0;
  // Whether it plays or stands paused; on failure `state` is left alone.
  virtual APIRET Query(State& state) = 0;
  // Playing now; false too when the state cannot be read.
  bool Playing();

  virtual APIRET SetChannels(const ChannelControl& channels) = 0;
  virtual APIRET QueryChannels(ChannelControl& channels) = 0;

  // Another disc is in the drive (audio: what it sounds like, for a head
  // that plays it; nothing: no disc): play ends and the head goes to frame 0.
  virtual void DiscChanged(std::shared_ptr<audio::AudioSource> audio) = 0;
  // The disc has gone: play ends and the head goes to frame 0.
  void DiscGone() { DiscChanged(nullptr); }
  // The table of the disc in the drive, for a head that plays its audio
  // (after DiscChanged): its tracks mastered with pre-emphasis, and where
  // its audio tracks follow each other.
  virtual void TocChanged(const DiscToc& /*toc*/) {}

 protected:
  // From Playing to Paused.
  virtual APIRET Pause() = 0;
  // From Paused to Playing, on from where the head stood.
  virtual APIRET Continue() = 0;
};

}  // namespace host
