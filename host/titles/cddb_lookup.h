// One CDDB lookup, start to end, on the calling thread (the lookup service
// runs it on a thread of its own): the local cache first, then the server
// (through libcddb), and a found entry into the cache.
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

namespace host {

struct CddbOptions {
  CddbSetting setting;
  std::string cacheDir;  // empty: no cache
  // How long the server may keep quiet: each connection, and each line of
  // an answer. libcddb counts in whole seconds.
  std::chrono::seconds timeout{10};
};

struct CddbAnswer {
  DiscTitles titles;  // empty when none was found
  std::string note;   // why there are none, one line; empty when nothing went wrong
  bool fromCache = false;
};

// The cache alone.
CddbAnswer LookUpInCache(const DiscKey& key, const std::string& cacheDir);
// The server (unless the setting is off), and what it found into the cache.
CddbAnswer LookUpOnServer(const DiscKey& key, const CddbOptions& options);
// The cache, then the server.
CddbAnswer LookUpDisc(const DiscKey& key, const CddbOptions& options);

}  // namespace host
