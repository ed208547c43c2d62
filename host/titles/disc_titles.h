// What a disc is called: the album's title and performer and each track's,
// from wherever they come (the disc's CD-Text, a cue sheet, a CDDB entry).
// Every text is UTF-8, cleaned of control characters and cut to a sane
// length; an empty text means the source did not say.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/image/disc_image.h"

typedef struct cdtext_s cdtext_t;  // libcdio's CD-Text

namespace host {

struct TrackTitle {
  std::string title;
  std::string performer;
  bool operator==(const TrackTitle&) const = default;
};

struct DiscTitles {
  std::string title;                 // the album's
  std::string performer;             // the album's
  std::map<int, TrackTitle> tracks;  // by track number (1-99)
  // No title and no performer anywhere: the source said nothing.
  bool Empty() const;
  // The track's entry, or an empty one.
  TrackTitle Track(int number) const;
  bool operator==(const DiscTitles&) const = default;
};

// The longest text kept, in bytes; longer ones are cut at a letter's edge.
inline constexpr std::size_t kMaxTitleBytes = 160;

// Text of unknown encoding as UTF-8: valid UTF-8 is kept (a leading
// byte-order mark dropped), anything else is read as Windows-1252.
std::string TextAsUtf8(std::string_view raw);
// TextAsUtf8, then control characters dropped, blanks (a tab, a no-break
// space) as spaces, kept as written inside the text and trimmed at its
// ends, and cut to kMaxTitleBytes.
std::string CleanTitle(std::string_view raw);

// The titles a libcdio CD-Text object holds (its selected block), for the
// tracks it names; nullptr gives none.
DiscTitles TitlesFromCdText(const cdtext_t* text);
// Raw CD-Text packs (18 bytes each, as a .toc CD_TEXT block or an .nrg CDTX
// chunk holds them), decoded by libcdio. Packs libcdio cannot take safely
// give no titles.
DiscTitles TitlesFromPacks(const std::vector<std::uint8_t>& packs);
// A disc image's titles: its CD-Text packs where it has them, else what its
// reader took from the cue sheet's TITLE and PERFORMER (or decoded itself).
DiscTitles TitlesFromImage(const DiscImage& image);

}  // namespace host
