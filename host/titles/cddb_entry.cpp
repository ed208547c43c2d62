#include "host/titles/cddb_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string Hex8(unsigned int id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string DefaultCddbCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/zembrovalithquarnex/cddb";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/zembrovalithquarnex/cddb";
  return {};
}

std::string CddbEntryText(const DiscKey& key, unsigned int id, const DiscTitles& titles) {
  std::string text = "# xmcd\n#\n# Track frame offsets:\n";
  for (std::uint32_t offset : key.offsets) text += "#\t" + std::to_string(offset) + "\n";
  text += "#\n# Disc length: " + std::to_string(key.seconds) + " seconds\n#\n# Revision: 0\n";
  text += "# Submitted via: zembrovalithquarnex 1.0\n#\n";
  text += "DISCID=" + Hex8(id) + "\n";
  // "Performer / Title"; a title alone stands for both (the format's rule).
  const std::string& album = titles.title.empty() ? titles.performer : titles.title;
  text += "DTITLE=" + (titles.performer.empty() ? album : titles.performer + " / " + album) + "\n";
  text += "DYEAR=\nDGENRE=\n";
  for (std::size_t i = 0; i < key.offsets.size(); ++i) {
    const TrackTitle track = titles.Track(key.firstTrack + static_cast<int>(i));
    const bool own = !track.performer.empty() && track.performer != titles.performer;
    text += "TTITLE" + std::to_string(i) + "=" + (own ? track.performer + " / " + track.title : track.title) + "\n";
  }
  text += "EXTD=\n";
  for (std::size_t i = 0; i < key.offsets.size(); ++i) text += "EXTT" + std::to_string(i) + "=\n";
  text += "PLAYORDER=\n";
  return text;
}

bool WriteCddbEntry(const std::string& cacheDir, const std::string& category, const DiscKey& key, unsigned int id,
                    const DiscTitles& titles) {
  if (cacheDir.empty() || category.empty() || category.find('/') != std::string::npos || category[0] == '.')
    return false;
  const std::string folder = cacheDir + "/" + category;
  if (!MakeFolders(folder)) return false;
  const std::string path = folder + "/" + Hex8(id);
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool written = WriteAll(fd, CddbEntryText(key, id, titles)) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::chmod(temporary.c_str(), 0644) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace host
