// A CDDB server (the CDDB protocol, or CDDB over HTTP) and its cache, as a
// title source.
#pragma once

#include "host/titles/cddb_lookup.h"
#include "host/titles/title_source.h"

namespace host {

class CddbSource : public TitleSource {
 public:
  explicit CddbSource(CddbOptions options) : options_(std::move(options)) {}
  TitleAnswer FromCache(const DiscKey& key) override { return LookUpInCache(key, options_.cacheDir); }
  bool AsksServer() const override { return options_.setting.kind != CddbSetting::Kind::kOff; }
  TitleAnswer FromServer(const DiscKey& key) override { return LookUpOnServer(key, options_); }

 private:
  const CddbOptions options_;
};

}  // namespace host
