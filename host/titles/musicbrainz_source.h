// The MusicBrainz web service and its cache, as a title source.
#pragma once

#include "host/titles/musicbrainz_lookup.h"
#include "host/titles/title_source.h"

namespace host {

class MusicBrainzSource : public TitleSource {
 public:
  explicit MusicBrainzSource(MusicBrainzOptions options) : options_(std::move(options)) {}
  TitleAnswer FromCache(const DiscKey& key) override { return LookUpMusicBrainzCache(key, options_.cacheDir); }
  bool AsksServer() const override { return !options_.setting.off; }
  TitleAnswer FromServer(const DiscKey& key) override { return LookUpMusicBrainzServer(key, options_); }

 private:
  const MusicBrainzOptions options_;
};

}  // namespace host
