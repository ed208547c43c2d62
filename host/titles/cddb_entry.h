// The local cache of CDDB answers: one file per disc,
// CACHE/CATEGORY/IDENTIFIER, in the CDDB entry format.
//
// The cache folder is taken as it is named (links on the way to it are the
// user's own); nothing inside it is followed: each category folder and each
// entry is opened beneath the folder opened before it, refusing links, so a
// link planted there leads neither reads nor writes elsewhere. Folders made
// are 0700, entries 0600 and written whole.
#pragma once

#include <string>

#include "host/titles/cddb_entry_format.h"
#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

// $XDG_CACHE_HOME/zembrovalithquarnex/cddb, or ~/.cache/zembrovalithquarnex/cddb
// when XDG_CACHE_HOME is unset, empty or relative; empty when HOME is unset too.
std::string DefaultCddbCacheDir();

// The categories CDDB files entries under, in the order the cache is read.
inline constexpr const char* kCddbCategories[] = {"blues", "classical", "country", "data", "folk",      "jazz",
                                                  "misc",  "newage",    "reggae",  "rock", "soundtrack"};

// Writes the entry as CACHE/CATEGORY/IDENTIFIER, whole or not at all (a new
// file renamed into place), making the folders it needs. False on failure,
// and when the category is not a plain name; nothing is left behind then.
bool WriteCddbEntry(const std::string& cacheDir, const std::string& category, const DiscKey& key, unsigned int id,
                    const DiscTitles& titles);

// The titles cached for the disc under any category, first found first;
// empty when none is (or the cache cannot be read, or an entry is a link,
// not a plain file, or over 1 MiB).
DiscTitles ReadCddbEntry(const std::string& cacheDir, const DiscKey& key);

// Writes text as FOLDER/NAME beneath an open folder, whole or not at all.
// False on failure, nothing left behind.
bool WriteFileWhole(int folder, const std::string& name, const std::string& text);
// Opens (making it, 0700, if it is missing) each folder of a relative path
// beneath an open one, refusing links; the last one's descriptor, or -1.
int OpenFoldersBeneath(int folder, const std::string& path);
// Opens the folder at path, making the missing ones (0700) and following
// links on the way; -1 on failure.
int OpenOrMakeFolder(const std::string& path);
// The plain file NAME beneath an open folder, not a link, at most limit
// bytes; false when it is missing or not such a file.
bool ReadFileBeneath(int folder, const std::string& name, std::size_t limit, std::string& text);

}  // namespace host
