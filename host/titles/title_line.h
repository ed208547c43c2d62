// Shows what the disc is in the title box's free cells: the album
// ("Performer / Title") on the text window's row 2, from column 1 to two
// columns before the contact line, in 0x1E; the track playing (its title,
// and its performer where that is not the album's) on row 5, across the
// window, in 0x1F. Titles come from the disc itself when it carries them,
// from CDDB otherwise; a CDDB answer is drawn when it has come in.
//
// Called on the player's own thread only (it draws through Vio), from a
// drive wrapper around the player's requests: it never waits. It writes no
// cell the player writes, and wipes only cells that still hold its own text.
#pragma once

#include <cstdint>
#include <string>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

class CddbLookups;

class TitleLine {
 public:
  // lookups: where discs without titles are looked up; nullptr for none.
  explicit TitleLine(CddbLookups* lookups = nullptr);

  // A disc has been read. Its own titles are shown when it has any;
  // otherwise its CDDB lookup is started (or its answer shown, when the disc
  // was looked up before).
  void DiscRead(const DiscKey& key, const DiscTitles& carried = {});
  // The track now playing: its line is drawn anew (blank when it has no title).
  void TrackPlaying(int track);
  // The same for play that starts at an absolute frame of the disc read.
  void PlayFrom(std::uint32_t frame);
  // The disc went (eject, removal, a read that finds none): both lines wiped.
  void DiscGone();
  // Draws a CDDB answer that has come in since; cheap when there is none.
  void Poll();

  // What the lines say now, as UTF-8 (tests, and the set-up's notes).
  std::string AlbumText() const;
  std::string TrackText() const;

 private:
  struct Shown {
    std::string cells;  // what was written from column 1, in code page 437
  };
  void DrawAll();
  void Draw(int row, int width, const std::string& text, unsigned char attribute, Shown& shown);
  void Wipe(int row, unsigned char attribute, Shown& shown);

  CddbLookups* lookups_;
  bool haveDisc_ = false;
  bool waiting_ = false;  // for the CDDB answer
  DiscKey key_;
  DiscTitles titles_;
  int track_ = 0;
  Shown album_;
  Shown track_line_;
};

}  // namespace host
