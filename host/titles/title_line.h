// Shows what the disc is in the title box's platform cells (title_cells.h):
// the album ("Performer / Title") on the album line, the track playing (its
// title, and its performer where that is not the album's) on the track
// line. Titles come from the disc itself when it carries them, otherwise
// from the title sources (MusicBrainz, then CDDB) through the lookups.
//
// The calls that tell it of the disc and the play only note what is to be
// shown; Idle, from the platform's idle hook, draws what changed since: new
// titles, a lookup's answer that has come in, a new track, a disc gone, and
// the lines anew after the screen was cleared. All on the player's own
// thread; nothing here waits.
#pragma once

#include <cstdint>
#include <string>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

class TitleLookups;

class TitleLine {
 public:
  // lookups: where discs without titles are looked up; nullptr for none.
  explicit TitleLine(TitleLookups* lookups = nullptr);

  // A disc has been read. Its own titles are shown when it has any;
  // otherwise its lookup is started (or its answer shown, when the disc was
  // looked up before). No track plays yet.
  void DiscRead(const DiscKey& key, const DiscTitles& carried = {});
  // The track now playing (its line blank when it has no title); nothing
  // without a disc.
  void TrackPlaying(int track);
  // The same for play that starts at an absolute frame of the disc read.
  void PlayFrom(std::uint32_t frame);
  // The disc went (eject, removal, a read that finds none): both lines go.
  void DiscGone();
  // Draws what changed since the last call; cheap when nothing did.
  void Idle();

  // What the lines are to say, as UTF-8 (tests, and the set-up's notes).
  std::string AlbumText() const;
  std::string TrackText() const;
  // The disc shown, or nullptr; the track playing, 0 for none.
  const DiscKey* Disc() const { return haveDisc_ ? &key_ : nullptr; }
  // The titles shown (none without a disc).
  const DiscTitles& Titles() const { return titles_; }
  // Counts the changes of Titles(): a reader that saw the same count saw
  // the same titles.
  std::uint64_t TitlesChanges() const { return titlesChanges_; }
  int Track() const { return haveDisc_ ? track_ : 0; }

 private:
  TitleLookups* lookups_;
  bool haveDisc_ = false;
  bool waiting_ = false;  // for the lookup's answer
  DiscKey key_;
  DiscTitles titles_;
  std::uint64_t titlesChanges_ = 0;
  int track_ = 0;
  bool changed_ = false;      // since the lines were drawn
  std::uint32_t clears_ = 0;  // os2::VideoClears() when they were
};

}  // namespace host
