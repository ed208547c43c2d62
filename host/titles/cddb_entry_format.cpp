/*
 * Turns disc titles into CDDB entry text and reads such text back. Writing puts the disc's offsets
 * and length into comment lines, then one title field per track, with a performer only where the
 * track's differs from the album's. Reading joins each field's pieces over the whole text before
 * it splits performer from title, then fills a missing track performer with the album's, which
 * restores what writing left out.
 */
#include "host/titles/cddb_entry_format.h"

#include <cstdio>
#include <map>

#include "host/image/utf8.h"
#include "host/titles/code_pages.h"

#ifndef ZQ_VERSION
#define ZQ_VERSION "0"
#endif

namespace host {
namespace {

// Eight digits and the closing zero fill the nine chars: 0x1234 gives "00001234".
std::string Hex8(unsigned int id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// "Performer / Title" into its parts; no separator: the title alone.
void Split(const std::string& field, std::string& performer, std::string& title) {
  // The first separator decides: "A / B / C" gives performer "A" and title "B / C". A slash
  // without blanks around it, as in "A/B", does not split.
  const std::size_t slash = field.find(" / ");
  if (slash == std::string::npos) {
    performer.clear();
    title = CleanTitle(field);
    return;
  }
  performer = CleanTitle(std::string_view(field).substr(0, slash));
  title = CleanTitle(std::string_view(field).substr(slash + 3));
}

// A field's escapes (\n, \t, \\) as the format writes them: a blank, a
// blank, a backslash.
std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out.push_back(next == 'n' || next == 't' ? ' ' : next);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

}  // namespace

std::string CddbEntryText(const DiscKey& key, unsigned int id, const DiscTitles& titles) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (std::uint32_t offset : key.offsets) text += "#\t" + std::to_string(offset) + "\n";
  text += "#\n# Disc length: " + std::to_string(key.seconds) + " seconds\n#\n# Revision: 0\n";
  text += std::string("# Submitted via: zembrovalithquarnex ") + ZQ_VERSION + "\n#\n";
  text += "DISCID=" + Hex8(id) + "\n";
  // An album without a title borrows the performer's name, so DTITLE is empty only when both are.
  const std::string& album = titles.title.empty() ? titles.performer : titles.title;
  text += "DTITLE=" + (titles.performer.empty() ? album : titles.performer + " / " + album) + "\n";
  text += "DYEAR=\nDGENRE=\n";
  for (std::size_t i = 0; i < key.offsets.size(); ++i) {
    const TrackTitle track = titles.Track(key.firstTrack + static_cast<int>(i));
    const bool own = !track.performer.empty() && track.performer != titles.performer;
    text += "TTITLE" + std::to_string(i) + "=" + (own ? track.performer + " / " + track.title : track.title) + "\n";
  }
  text += "EXTD=\n";
  for (std::size_t i = 0; i < key.offsets.size(); ++i) text += "EXTT" + std::to_string(i) + "=\n";
  text += "PLAYORDER=\n";
  return text;
}

DiscTitles TitlesFromCddbEntry(std::string_view entry, const DiscKey& key) {
  // The choice is made for the entry as a whole: one invalid sequence makes all of it
  // Windows-1252.
  const std::string text = IsUtf8(entry) ? std::string(entry) : Windows1252ToUtf8(entry);
  // Each field whole, before any is cut: a long one may span lines.
  constexpr std::size_t kLongestField = 4096;
  std::string dtitle;
  std::map<std::size_t, std::string> ttitles;
  const std::size_t tracks = key.offsets.size();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    const std::string value = Unescape(line.substr(equals + 1));
    std::string* field = nullptr;
    if (name == "DTITLE") {
      field = &dtitle;
    } else if (name.substr(0, 6) == "TTITLE" && name.size() > 6 && name.size() <= 8) {
      std::size_t number = 0;
      bool digits = true;
      for (char c : name.substr(6)) {
        digits = digits && c >= '0' && c <= '9';
        // At most two characters get here. A non-digit spoils the number, but digits then keeps it
        // from being used.
        number = number * 10 + static_cast<std::size_t>(c - '0');
      }
      if (digits && number < tracks) field = &ttitles[number];
    }
    // A piece that would take the field past the limit is left out whole; a shorter one after it
    // can still be added.
    if (field != nullptr && field->size() + value.size() <= kLongestField) *field += value;
  }
  DiscTitles titles;
  Split(dtitle, titles.performer, titles.title);
  // A title alone stands for the performer too ("Title"): the album's.
  if (titles.performer.empty()) titles.performer = titles.title;
  for (const auto& [number, field] : ttitles) {
    TrackTitle entryTitle;
    Split(field, entryTitle.performer, entryTitle.title);
    if (entryTitle.performer.empty()) entryTitle.performer = titles.performer;
    const int track = key.firstTrack + static_cast<int>(number);
    // TTITLE0 is the disc's first track: with firstTrack 3 it is stored as track 3. A track
    // without a title is left out, even if it names a performer.
    if (!entryTitle.title.empty() && track <= 99) titles.tracks[track] = std::move(entryTitle);
  }
  return titles;
}

}  // namespace host
