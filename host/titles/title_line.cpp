/*
 * Keeps the current disc, its titles and its track, and composes the two lines from them. Disc and
 * track calls update that state and raise a flag; the idle call collects a pending lookup answer,
 * then redraws both lines if the flag is up or the screen was cleared.
 */
#include "host/titles/title_line.h"

#include "host/titles/title_cells.h"
#include "host/titles/title_lookups.h"
#include "os2/backends.h"

namespace host {

TitleLine::TitleLine(TitleLookups* lookups) : lookups_(lookups) {}

void TitleLine::DiscRead(const DiscKey& key, const DiscTitles& carried) {
  haveDisc_ = true;
  key_ = key;
  // Otherwise the old disc's track number would pick a title from the new disc.
  track_ = 0;
  titles_ = carried;
  ++titlesChanges_;
  waiting_ = false;
  changed_ = true;
  if (titles_.Empty() && lookups_ != nullptr) {
    lookups_->Request(key);
    // An answer that holds empty titles still ends the wait: the lookup is over and found nothing.
    const auto answer = lookups_->Answer(key);
    if (answer) {
      titles_ = *answer;
      ++titlesChanges_;
    } else {
      waiting_ = true;
    }
  }
}

void TitleLine::TrackPlaying(int track) {
  if (!haveDisc_ || track == track_) return;
  track_ = track;
  changed_ = true;
}

void TitleLine::PlayFrom(std::uint32_t frame) {
  if (haveDisc_) TrackPlaying(TrackAtFrame(key_, frame));
}

void TitleLine::DiscGone() {
  if (haveDisc_) changed_ = true;
  haveDisc_ = false;
  waiting_ = false;
  titles_ = {};
  ++titlesChanges_;
  track_ = 0;
}

void TitleLine::Idle() {
  if (waiting_) {
    // Cheap while the lookup runs: one look under the lookups' lock.
    if (const auto answer = lookups_->Answer(key_)) {
      waiting_ = false;
      titles_ = *answer;
      ++titlesChanges_;
      // Empty titles change nothing on screen, but a change noted earlier and not yet drawn must
      // survive.
      changed_ = changed_ || !titles_.Empty();
    }
  }
  // After a clear the lines are drawn anew, when there is anything to draw.
  const std::uint32_t clears = os2::VideoClears();
  // With the disc gone, the raised flag lets one pass through, whose empty texts wipe the lines;
  // later clears then draw nothing.
  if (!changed_ && (clears == clears_ || !haveDisc_)) return;
  changed_ = false;
  clears_ = clears;
  ShowTextInCells(kAlbumCells, AlbumText());
  ShowTextInCells(kTrackCells, TrackText());
}

std::string TitleLine::AlbumText() const {
  if (!haveDisc_) return {};
  const std::string& performer = titles_.performer;
  const std::string& title = titles_.title;
  // A performer equal to the title is named once, not as "X / X".
  if (performer.empty() || performer == title) return title;
  if (title.empty()) return performer;
  return performer + " / " + title;
}

std::string TitleLine::TrackText() const {
  if (!haveDisc_ || track_ == 0) return {};
  const TrackTitle track = titles_.Track(track_);
  if (track.title.empty()) return {};
  if (track.performer.empty() || track.performer == titles_.performer) return track.title;
  return track.title + " (" + track.performer + ")";
}

}  // namespace host
