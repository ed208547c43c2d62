#include "host/image/image_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/image/stderr_capture.h"

namespace host {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

const char* const kSoundEndings[] = {".wav", ".flac", ".ogg", ".oga", ".opus", ".aiff", ".aif", ".au",
                                     ".mp3", ".wv",   ".ape", ".tta", ".tak",  ".m4a",  ".mp4", ".caf"};

std::string StemOf(const std::string& name) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// Entries of a folder; empty when it cannot be listed.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  return names;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasSuffix(const std::string& s, const std::string& lowerSuffix) {
  if (s.size() < lowerSuffix.size()) return false;
  for (std::size_t i = 0; i < lowerSuffix.size(); ++i)
    if (Lower(s[s.size() - lowerSuffix.size() + i]) != lowerSuffix[i]) return false;
  return true;
}

std::string ShownName(const std::string& name) {
  std::string shown;
  for (const char c : name) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  if (shown.size() <= 60) return shown;
  std::size_t cut = 57;
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
  return shown.substr(0, cut) + "...";
}

std::string Verdict(const std::string& what, const std::string& file, int line) {
  const std::string where = ShownName(file) + (line > 0 ? " line " + std::to_string(line) : std::string());
  // A verdict that says where already (a sound file's, given its sheet's
  // line) takes the sheet into the same parentheses.
  if (!what.empty() && what.back() == ')' && what.rfind(" (") != std::string::npos)
    return what.substr(0, what.size() - 1) + ", " + where + ")";
  return what + " (" + where + ")";
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return directory + "/" + name;
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

std::optional<RegularFile> RegularFile::Open(const std::string& path, std::string& reason) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer for good. The kind of file is judged on the open descriptor.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ENOENT)
      reason = Verdict("not found", BaseName(path));
    else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      reason = Verdict("not a regular file", BaseName(path));  // a socket, say
    else
      reason = Verdict(std::strerror(error), BaseName(path));
    return std::nullopt;
  }
  RegularFile file;
  file.fd_ = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = Verdict(S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file", BaseName(path));
    return std::nullopt;
  }
  // Reads of a regular file never wait; the flag is cleared all the same so
  // that whoever gets the descriptor sees an ordinary one.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

bool RegularFile::ReadAt(std::uint64_t offset, void* into, std::size_t bytes) const {
  auto* at = static_cast<char*>(into);
  while (bytes > 0) {
    const ssize_t got = pread(fd_, at, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
}

int RegularFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::optional<std::string> ReadTextFile(const std::string& path, std::uint64_t limit, std::string& reason) {
  auto file = RegularFile::Open(path, reason);
  if (!file) return std::nullopt;
  if (file->size() > limit) {
    reason = Verdict(std::to_string(file->size() / 1024) + " KiB, more than a sheet can be, " +
                         std::to_string(limit / 1024) + " KiB",
                     BaseName(path));
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(file->size()), '\0');
  if (!file->ReadAt(0, text.data(), text.size())) {
    reason = Verdict("cannot be read", BaseName(path));
    return std::nullopt;
  }
  return text;
}

bool IsSoundFileName(const std::string& name) {
  for (const char* ending : kSoundEndings)
    if (HasSuffix(name, ending)) return true;
  return false;
}

std::optional<SoundFileInfo> ProbeSoundFile(const std::string& path, std::string& reason) {
  // libsndfile's MP3 decoder prints what it finds wrong with a file.
  StderrCapture quiet;
  auto decoder = OpenSoundFile(path, reason);
  if (!decoder) return std::nullopt;
  return decoder->info();
}

namespace {

// The ways a name may be meant, in the order they are tried: as written;
// with backslashes as folder separators; then without a drive letter and
// a leading separator; then each leading folder dropped in turn, down to the
// bare file name beside the sheet.
std::vector<std::string> Readings(const std::string& name) {
  std::vector<std::string> readings{name};
  if (name.find('\\') == std::string::npos) return readings;
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  readings.push_back(path);
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  if (!path.empty() && path != readings.back()) readings.push_back(path);
  for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/')) {
    path.erase(0, slash + 1);
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    if (!path.empty()) readings.push_back(path);
  }
  return readings;
}

// A path relative to directory, each part matched ignoring letter case
// where it is not there as written; empty when a part has no match.
std::string FoldedPath(const std::string& directory, const std::string& relative) {
  std::string at = directory;
  std::size_t from = 0;
  while (from <= relative.size()) {
    const auto slash = relative.find('/', from);
    const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    from = slash == std::string::npos ? relative.size() + 1 : slash + 1;
    if (part.empty() || part == ".") continue;
    if (Exists(at + "/" + part)) {
      at += "/" + part;
      continue;
    }
    std::string match;
    for (const std::string& entry : Entries(at))
      if (SameIgnoringCase(entry, part)) {
        match = entry;
        break;
      }
    if (match.empty()) return {};
    at += "/" + match;
  }
  return at;
}

// What a note shows of a found file: its path from the sheet's folder.
std::string FromSheet(const std::string& directory, const std::string& path) {
  const std::string prefix = directory + "/";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

std::string FindImageFile(const std::string& directory, const std::string& name, std::vector<std::string>& notes) {
  if (name.empty()) return {};
  if (Exists(JoinPath(directory, name))) return JoinPath(directory, name);
  const std::vector<std::string> readings = Readings(name);
  auto found = [&](const std::string& path) {
    notes.push_back("\"" + ShownName(name) + "\" read as \"" + ShownName(FromSheet(directory, path)) + "\"");
    return path;
  };
  // Each reading as it is, then each with its letter case ignored, then
  // each with another sound ending: the nearest reading wins.
  for (std::size_t r = 1; r < readings.size(); ++r)
    if (Exists(JoinPath(directory, readings[r]))) return found(JoinPath(directory, readings[r]));
  for (const std::string& reading : readings)
    if (std::string path = FoldedPath(reading[0] == '/' ? std::string() : directory, reading); !path.empty())
      return found(path);
  for (const std::string& reading : readings) {
    const std::string full = JoinPath(directory, reading);
    const std::string leaf = BaseName(full);
    if (!IsSoundFileName(leaf)) continue;
    const std::string folder = reading[0] == '/' || reading.find('/') == std::string::npos
                                   ? DirectoryOf(full)
                                   : FoldedPath(directory, DirectoryOf(reading));
    if (folder.empty()) continue;
    const std::string stem = StemOf(leaf);
    for (const std::string& entry : Entries(folder)) {
      if (!IsSoundFileName(entry) || !SameIgnoringCase(StemOf(entry), stem)) continue;
      std::string ignored;
      if (!ProbeSoundFile(folder + "/" + entry, ignored)) continue;
      notes.push_back("\"" + ShownName(name) + "\" not found, \"" +
                      ShownName(FromSheet(directory, folder + "/" + entry)) + "\" read instead");
      return folder + "/" + entry;
    }
  }
  return {};
}

}  // namespace host
