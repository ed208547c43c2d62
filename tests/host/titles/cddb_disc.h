// Discs and CDDB entries for the lookup tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/titles/cddb_source.h"
#include "host/titles/disc_key.h"

// A disc of these track starts (absolute frames) and lead-out, with the
// identifier the published algorithm gives it.
inline host::DiscKey TestDisc(std::vector<std::uint32_t> offsets, std::uint32_t leadOut) {
  host::DiscKey key;
  key.offsets = std::move(offsets);
  key.seconds = leadOut / 75;
  unsigned sum = 0;
  for (std::uint32_t offset : key.offsets) {
    for (unsigned n = offset / 75; n > 0; n /= 10) sum += n % 10;
  }
  const unsigned length = key.seconds - key.offsets.front() / 75;
  key.id = ((sum % 0xFF) << 24) | (length << 8) | static_cast<unsigned>(key.offsets.size());
  return key;
}

inline std::string IdText(const host::DiscKey& key) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", key.id);
  return text;
}

// An entry for the disc: "DTITLE=dtitle" and a TTITLE line per title.
inline std::string Entry(const host::DiscKey& key, const std::string& dtitle, const std::vector<std::string>& tracks) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (std::uint32_t offset : key.offsets) text += "#       " + std::to_string(offset) + "\n";
  text += "#\n# Disc length: " + std::to_string(key.seconds) + " seconds\n#\n# Revision: 1\n#\n";
  text += "DISCID=" + IdText(key) + "\nDTITLE=" + dtitle + "\nDYEAR=1999\nDGENRE=Rock\n";
  for (std::size_t i = 0; i < tracks.size(); ++i) text += "TTITLE" + std::to_string(i) + "=" + tracks[i] + "\n";
  text += "EXTD=\n";
  for (std::size_t i = 0; i < tracks.size(); ++i) text += "EXTT" + std::to_string(i) + "=\n";
  text += "PLAYORDER=\n";
  return text;
}

// The title sources of a lookup that asks CDDB alone.
inline std::vector<std::unique_ptr<host::TitleSource>> CddbOnly(host::CddbOptions options) {
  std::vector<std::unique_ptr<host::TitleSource>> sources;
  sources.push_back(std::make_unique<host::CddbSource>(std::move(options)));
  return sources;
}
