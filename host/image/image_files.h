// File helpers shared by the image readers. Every file an image names is
// opened without blocking and read only when it is a regular file: a FIFO,
// a device, a socket or a folder is refused with a reason, never waited on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/image/sound_decoder.h"

namespace host {

// The folder of a path, "." when it has none.
std::string DirectoryOf(const std::string& path);
// The last part of a path ("album.cue" for "/music/album.cue").
std::string BaseName(const std::string& path);
// Case-insensitive suffix test ("x.CUE" ends with ".cue").
bool HasSuffix(const std::string& s, const std::string& lowerSuffix);
// A name as a reason or a note shows it: control characters as '?', at
// most 60 bytes (not cutting a UTF-8 character), "..." where it was cut.
std::string ShownName(const std::string& name);
// A reason or a note as a person reads it: the verdict first, then where
// it comes from, "cannot find FILE \"a.wav\" (album.cue line 8)"; line 0
// names the file alone.
std::string Verdict(const std::string& what, const std::string& file, int line = 0);
// A name in an image joined to the image's folder (absolute names stay).
std::string JoinPath(const std::string& directory, const std::string& name);

// A descriptor of a regular file opened for reading, closed when it goes.
class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // Opens path; on failure reason is "<name>: <what is wrong>".
  static std::optional<RegularFile> Open(const std::string& path, std::string& reason);
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // Reads exactly bytes at offset; false on a short read or an error.
  bool ReadAt(std::uint64_t offset, void* into, std::size_t bytes) const;
  // Hands the descriptor over; the object no longer closes it.
  int Release();

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A text file of at most limit bytes, whole.
std::optional<std::string> ReadTextFile(const std::string& path, std::uint64_t limit, std::string& reason);

// Opens a sound file through a decoder (sound_decoder.h) to learn its
// length and channels; the reason when it is not one a CD can play
// ("album.flac: 48000 Hz, a CD needs 44100", "a.wav: a WAVE file that
// cannot be decoded (...)").
std::optional<SoundFileInfo> ProbeSoundFile(const std::string& path, std::string& reason);
// Names a decoder may read, by their ending.
bool IsSoundFileName(const std::string& name);

// Finds the file a sheet names, relative to the sheet's folder. When the
// name itself is not there it tries, in turn, and takes the first found
// with a note: the name with backslashes read as folder separators, then
// without its drive letter ("D:") and each of its leading folders dropped
// in turn, down to the bare name beside the sheet; each of those with its
// letter case ignored; for a sound file, each with the same stem and
// another sound ending that a decoder opens. Empty when none is found.
std::string FindImageFile(const std::string& directory, const std::string& name, std::vector<std::string>& notes);

}  // namespace host
