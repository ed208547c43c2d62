// A disc image on disk whose every sample says where it is, and a run of
// the probe program with the stand-in drive preloaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fakecd::testing {

// A folder with album.cue: tracks 1 and 2 in a raw .bin of 600 sectors
// (track 2 with a one-second pregap), track 3 in a WAVE file of 300; CD-Text
// for the album and the tracks. In the sector at LBA n every left sample is
// n (1000 + n - 600 in the WAVE file) and every right sample its place in
// the sector, 0..587.
class PositionDisc {
 public:
  PositionDisc();
  ~PositionDisc();
  PositionDisc(const PositionDisc&) = delete;
  PositionDisc& operator=(const PositionDisc&) = delete;

  const std::string& folder() const { return folder_; }
  std::string cue() const { return folder_ + "/album.cue"; }
  // The bytes a drive gives for count sectors from lba.
  static std::vector<std::uint8_t> Expected(int lba, int count);

  static constexpr int kBinSectors = 600;
  static constexpr int kWavSectors = 300;

 private:
  std::string folder_;
};

struct ProbeRun {
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error
  // The first line that starts with prefix, or empty.
  std::string Line(const std::string& prefix) const;
  // Every line that starts with prefix.
  std::vector<std::string> Lines(const std::string& prefix) const;
};

// Runs the probe with the library preloaded and these variables set
// (ZQFAKECD_DISC, ZQFAKECD_FAULTS, ...), its commands as arguments.
ProbeRun RunProbe(const std::map<std::string, std::string>& env, const std::vector<std::string>& commands);
// Runs any program the same way.
ProbeRun RunPreloaded(const std::map<std::string, std::string>& env, const std::vector<std::string>& argv);

// A probe's line without the time it took.
std::string Text(const std::string& line);
// The number after "key=" in a line (-1 when it is not there).
long Field(const std::string& line, const std::string& key);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

}  // namespace fakecd::testing
