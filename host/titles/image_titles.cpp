// A disc image's titles: CD-Text packs first (decoded as a disc's would
// be), then the cue sheet's TITLE and PERFORMER lines.
#include "host/titles/disc_titles.h"

namespace host {

DiscTitles TitlesFromImage(const DiscImage& image) {
  if (!image.cdText.packs.empty()) {
    DiscTitles fromPacks = TitlesFromPacks(image.cdText.packs);
    if (!fromPacks.Empty()) return fromPacks;
  }
  DiscTitles titles;
  titles.title = CleanTitle(image.cdText.title);
  titles.performer = CleanTitle(image.cdText.performer);
  for (std::size_t i = 0; i < image.details.size() && i < image.toc.tracks.size(); ++i) {
    TrackTitle entry{CleanTitle(image.details[i].title), CleanTitle(image.details[i].performer)};
    const int number = image.toc.firstTrack + static_cast<int>(i);
    if (!entry.title.empty() || !entry.performer.empty()) titles.tracks[number] = std::move(entry);
  }
  return titles;
}

}  // namespace host
