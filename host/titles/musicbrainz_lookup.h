// One MusicBrainz lookup, start to end, on the calling thread (the lookup
// service runs it on a thread of its own): the local cache first, then the
// web service (web_get.h), and a found release into the cache.
//
// The web service is asked by the disc's id
// (/ws/2/discid/ID?inc=recordings+artist-credits&fmt=json) and, when no
// release holds that id, by its table of contents (toc=). The whole lookup
// is bounded in time and bytes; at most one request a second goes out from
// the whole program, each naming the program and its version; a 503 is
// waited out once when its Retry-After fits in the time left; a redirect
// is followed (three at most) only while it stays on the host asked.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"
#include "host/titles/musicbrainz_setting.h"
#include "host/titles/title_source.h"

namespace host {

struct MusicBrainzOptions {
  MusicBrainzSetting setting;
  std::string cacheDir;  // empty: no cache
  std::chrono::milliseconds timeout{10000};
  std::size_t maxBytes = 1 << 20;
};

// Beside the CDDB cache: .../zembrovalithquarnex/musicbrainz; empty when
// there is no cache folder.
std::string DefaultMusicBrainzCacheDir();
// The User-Agent every request gives.
std::string MusicBrainzUserAgent();

// The cache alone.
TitleAnswer LookUpMusicBrainzCache(const DiscKey& key, const std::string& cacheDir);
// The web service (unless the setting is off), and what it found into the
// cache.
TitleAnswer LookUpMusicBrainzServer(const DiscKey& key, const MusicBrainzOptions& options);

}  // namespace host
