/*
 * Passes play requests to the drive through libcdio and turns its results into return codes. Frame
 * numbers become minute, second and frame addresses on the way in and are turned back on the way
 * out. No play state is kept here, so Position and Query each read the sub-channel afresh.
 */
#include "host/drive/analog_head.h"

// after cdio.h, whose types they use
#include <cdio/audio.h>
#include <cdio/mmc.h>

#include <cstring>

#include "host/drive/cdio_drive.h"

namespace host {

APIRET AnalogHead::Play(std::uint32_t from, std::uint32_t to) {
  msf_t start = MsfOfFrames(from);
  msf_t end = MsfOfFrames(to);
  return FromCdioResult(cdio_audio_play_msf(cdio_, &start, &end));
}

APIRET AnalogHead::Pause() { return FromCdioResult(cdio_audio_pause(cdio_)); }

// Shares Resume's path, so both send the drive the same command.
APIRET AnalogHead::Continue() { return Resume(); }

APIRET AnalogHead::Resume() { return FromCdioResult(cdio_audio_resume(cdio_)); }

APIRET AnalogHead::End() { return FromCdioResult(cdio_audio_stop(cdio_)); }

APIRET AnalogHead::Position(std::uint32_t& frame) {
  cdio_subchannel_t sub;
  std::memset(&sub, 0, sizeof sub);
  // On a failed read the caller's frame is left as it was.
  if (const APIRET rc = FromCdioResult(cdio_audio_read_subchannel(cdio_, &sub)); rc != NO_ERROR) return rc;
  frame = FramesOfMsf(sub.abs_addr);
  return NO_ERROR;
}

APIRET AnalogHead::Query(State& state) {
  cdio_subchannel_t sub;
  std::memset(&sub, 0, sizeof sub);
  if (const APIRET rc = FromCdioResult(cdio_audio_read_subchannel(cdio_, &sub)); rc != NO_ERROR) return rc;
  // Whatever is neither playing nor paused counts as idle, a play that has completed or stopped on
  // an error included.
  if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY)
    state = State::Playing;
  else if (sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED)
    state = State::Paused;
  else
    state = State::Idle;
  return NO_ERROR;
}

APIRET AnalogHead::SetChannels(const ChannelControl& channels) {
  cdio_audio_volume_t volume;
  // Only the levels are passed on; channels.input is not looked at, so a changed routing has no
  // effect and raises no error.
  for (int i = 0; i < 4; ++i) volume.level[i] = channels.volume[i];
  return FromCdioResult(cdio_audio_set_volume(cdio_, &volume));
}

APIRET AnalogHead::QueryChannels(ChannelControl& channels) {
  cdio_audio_volume_t volume;
  std::memset(&volume, 0, sizeof volume);
  if (const APIRET rc = FromCdioResult(cdio_audio_get_volume(cdio_, &volume)); rc != NO_ERROR) return rc;
  for (int i = 0; i < 4; ++i) {
    channels.input[i] = static_cast<std::uint8_t>(i);
    channels.volume[i] = volume.level[i];
  }
  return NO_ERROR;
}

}  // namespace host
