// Where a disc's titles may be found: a local cache and a server, one source
// each (MusicBrainz, CDDB). The lookups (title_lookups.h) try the sources in
// the order they are given, the caches first; a new source is a class of its
// own here and a line where the sources are listed.
#pragma once

#include <string>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"

namespace host {

// What one source found for a disc.
struct TitleAnswer {
  DiscTitles titles;  // empty when none was found
  std::string note;   // why it failed, one line; empty when it did not (no entry for the disc is no failure)
  bool fromCache = false;
};

// Called on the lookups' threads, one call at a time for each of the two
// (the cache's and the server's), never at once from both for one disc.
class TitleSource {
 public:
  virtual ~TitleSource() = default;
  // The source's own cache alone: at once, asking no one.
  virtual TitleAnswer FromCache(const DiscKey& key) = 0;
  // Whether FromServer asks anyone (false when the setting is off).
  virtual bool AsksServer() const = 0;
  // The server, bounded in time and bytes; what it found into the cache.
  virtual TitleAnswer FromServer(const DiscKey& key) = 0;
};

}  // namespace host
