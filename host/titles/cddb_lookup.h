// One CDDB lookup, start to end, on the calling thread (the lookup service
// runs it on a thread of its own): the local cache first, then the server
// (the CDDB protocol, or CDDB over HTTP), and a found entry into the cache.
// The whole conversation with the server is bounded, in time and in bytes
// received; every wait on it is a poll that ends by the deadline.
//
// Which entry: the exact match; the first of several exact ones; an inexact
// match only when it is the only answer. Everything the server says is
// untrusted: texts are cleaned (any encoding, any length) before use.
#pragma once

#include <chrono>
#include <string>

#include "host/titles/cddb_setting.h"
#include "host/titles/disc_key.h"
#include "host/titles/disc_titles.h"
#include "host/titles/title_source.h"

namespace host {

struct CddbOptions {
  CddbSetting setting;
  std::string cacheDir;  // empty: no cache
  // How long the whole server lookup may take, and how much it may read.
  std::chrono::milliseconds timeout{10000};
  std::size_t maxBytes = 1 << 20;
};

// The cache alone.
TitleAnswer LookUpInCache(const DiscKey& key, const std::string& cacheDir);
// The server (unless the setting is off), and what it found into the cache.
TitleAnswer LookUpOnServer(const DiscKey& key, const CddbOptions& options);
// The cache, then the server.
TitleAnswer LookUpDisc(const DiscKey& key, const CddbOptions& options);

}  // namespace host
