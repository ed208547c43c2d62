// The CDDB entry format ("# xmcd" files), both ways: the text of an entry
// for titles, and the titles an entry holds. DTITLE is "Performer / Title"
// (a title alone stands for both), TTITLEn is track n+1's title, or
// "Performer / Title" where the track has a performer of its own; a field
// may run over several lines, which are joined.
#pragma once

#include <string>
#include <string_view>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

// The entry text for the disc with these titles: UTF-8.
std::string CddbEntryText(const DiscKey& key, unsigned int id, const DiscTitles& titles);

// The titles of an entry for the disc (tracks beyond the disc's ignored);
// its text is UTF-8 when it is valid UTF-8, Windows-1252 otherwise, and is
// cleaned. Lines that are not fields are skipped; an entry with none gives
// no titles.
DiscTitles TitlesFromCddbEntry(std::string_view entry, const DiscKey& key);

}  // namespace host
