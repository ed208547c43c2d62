// The local cache of CDDB answers: one file per disc,
// CACHE/CATEGORY/IDENTIFIER, in the CDDB entry format (as libcddb's cache
// keeps them, so libcddb reads them back).
#pragma once

#include <string>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

// $XDG_CACHE_HOME/zembrovalithquarnex/cddb, or ~/.cache/zembrovalithquarnex/cddb
// when XDG_CACHE_HOME is unset, empty or relative; empty when HOME is unset too.
std::string DefaultCddbCacheDir();

// The entry text for the disc with these titles: the CDDB format, UTF-8.
std::string CddbEntryText(const DiscKey& key, unsigned int id, const DiscTitles& titles);

// Writes the entry as CACHE/CATEGORY/IDENTIFIER, whole or not at all (a new
// file renamed into place), making the folders it needs. False on failure.
bool WriteCddbEntry(const std::string& cacheDir, const std::string& category, const DiscKey& key, unsigned int id,
                    const DiscTitles& titles);

}  // namespace host
