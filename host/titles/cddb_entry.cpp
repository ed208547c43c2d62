/*
 * Stores and finds CDDB entries on disk by walking from one open folder descriptor to the next, so
 * each step is relative to a folder already held. Writing makes the folders it needs, fills a
 * temporary file and renames it into place. Reading makes nothing: it tries the categories in
 * order until an entry yields titles. Both name the file by the same eight hex digits, which is
 * how a written entry is found again.
 */
#include "host/titles/cddb_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace host {
namespace {

constexpr std::size_t kLargestEntry = 1 << 20;

// Eight digits and the closing NUL fill the nine bytes exactly: 0x2a09 becomes "00002a09".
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
    // A write that takes nothing counts as failure, which keeps the loop from running forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Accepts a single path component. Refusing a leading dot rules out "." and ".." and also the
// temporary names WriteFileWhole uses.
bool PlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name[0] != '.';
}

// A descriptor closed at the end of its scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string DefaultCddbCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/zembrovalithquarnex/cddb";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/zembrovalithquarnex/cddb";
  return {};
}

int OpenFoldersBeneath(int folder, const std::string& path) {
  // Works on a duplicate, because the loop closes each folder as it moves on and the caller's
  // descriptor must stay open. The caller closes the one returned; an empty path returns the
  // duplicate itself.
  int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  std::size_t start = 0;
  while (at >= 0 && start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    // Going up a level would leave the folder the walk has to stay beneath.
    if (part == "..") {
      ::close(at);
      return -1;
    }
    // O_NOFOLLOW guards only the last component of a path, which is why the parts are opened one
    // at a time.
    int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // EEXIST is as good as success here: someone else made the folder between the two calls. The
    // second open applies the same checks to whatever is there now.
    if (next < 0 && errno == ENOENT && (::mkdirat(at, part.c_str(), 0700) == 0 || errno == EEXIST))
      next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

int OpenOrMakeFolder(const std::string& path) {
  if (path.empty()) return -1;
  const int root = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  // Links on the way to the folder are followed: each part is opened
  // through its name, the way the user named it.
  int at = root;
  std::size_t start = 0;
  while (at >= 0 && start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    // Empty parts come from doubled or trailing slashes, so "a//b/" opens a, then b. Unlike
    // OpenFoldersBeneath, ".." is opened like any other name.
    if (part.empty() || part == ".") continue;
    int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && (::mkdirat(at, part.c_str(), 0700) == 0 || errno == EEXIST))
      next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

bool WriteFileWhole(int folder, const std::string& name, const std::string& text) {
  if (!PlainName(name)) return false;
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The temporary file sits in the target folder because a rename works only within one file
    // system. For "00002a09" it might be ".00002a09.5f3c0b1e".
    const std::string temporary = "." + name + "." + Hex8(random());
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL refuses a name already in use, so another random one is tried, up to eight in all.
    // Any other error ends the attempt.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    // Synced before the rename, so the final name is not given to contents that have yet to reach
    // the disk.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Kept apart from the line above so that the descriptor is closed even when writing failed.
    const bool closed = ::close(fd) == 0;
    // renameat replaces a link named so; it never writes through one.
    if (!written || !closed || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
      return false;
    }
    return true;
  }
  return false;
}

bool ReadFileBeneath(int folder, const std::string& name, std::size_t limit, std::string& text) {
  if (!PlainName(name)) return false;
  // O_NONBLOCK keeps the open from hanging on a FIFO. The type and size are then checked on the
  // open descriptor, so they describe the very file that is read.
  const Fd file{::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat about {};
  if (file.fd < 0 || ::fstat(file.fd, &about) != 0 || !S_ISREG(about.st_mode)) return false;
  if (about.st_size < 0 || static_cast<std::size_t>(about.st_size) > limit) return false;
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked again because the file may grow after fstat gave its size.
    if (text.size() > limit) return false;
  }
}

// The id names the file and fills its DISCID line. ReadCddbEntry looks under key.id, so an entry
// written with a different id is not found by that lookup.
bool WriteCddbEntry(const std::string& cacheDir, const std::string& category, const DiscKey& key, unsigned int id,
                    const DiscTitles& titles) {
  if (cacheDir.empty() || !PlainName(category)) return false;
  const Fd cache{OpenOrMakeFolder(cacheDir)};
  if (cache.fd < 0) return false;
  const Fd folder{OpenFoldersBeneath(cache.fd, category)};
  if (folder.fd < 0) return false;
  return WriteFileWhole(folder.fd, Hex8(id), CddbEntryText(key, id, titles));
}

DiscTitles ReadCddbEntry(const std::string& cacheDir, const DiscKey& key) {
  if (cacheDir.empty()) return {};
  const Fd cache{::open(cacheDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (cache.fd < 0) return {};
  for (const char* category : kCddbCategories) {
    const Fd folder{::openat(cache.fd, category, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    std::string text;
    if (folder.fd < 0 || !ReadFileBeneath(folder.fd, Hex8(key.id), kLargestEntry, text)) continue;
    DiscTitles titles = TitlesFromCddbEntry(text, key);
    // An entry that parses to no titles does not end the search; the next category is tried.
    if (!titles.Empty()) return titles;
  }
  return {};
}

}  // namespace host
