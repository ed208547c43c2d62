// A CD-ROM drive in software: it holds a disc image or the built-in demo
// disc, answers every request as a drive would and plays audio on the
// platform clock (the head moves 75 frames a second; nothing is heard).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "host/image/disc_toc.h"
#include "os2/backends.h"

namespace host {

struct DriveFaults {
  int failPercent = 0;  // share of requests (opens included) that fail
  int stallMs = 0;      // time each request takes
  unsigned seed = 1;
};

class VirtualDrive : public os2::CdromDriver {
 public:
  // The demo disc; it comes back by itself this long after an eject.
  static constexpr std::uint64_t kDemoReturnMs = 3000;

  static std::unique_ptr<VirtualDrive> Demo();
  // A disc image: in the drive while the file exists, reloaded when it changes.
  static std::unique_ptr<VirtualDrive> Image(std::string path);
  // A drive holding this table of contents (tests).
  static std::unique_ptr<VirtualDrive> Holding(DiscToc toc);
  ~VirtualDrive() override;

  void SetFaults(const DriveFaults& faults);
  // Appends one line per request: microseconds of the real-time clock,
  // category and function (or "open").
  void SetTrace(const std::string& path);

  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) override;
  APIRET Request(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data, ULONG dataLength);

  // For tests: take the disc out or put it back without an eject.
  void Remove();
  void Insert(DiscToc toc);
  // The head position in absolute frames.
  std::uint32_t HeadFrames();
  bool IsPlayingNow();

 private:
  enum class Source { Demo, Image, Fixed };
  enum class Play { Idle, Playing, Paused };
  struct FileStamp {
    bool exists = false;
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };

  VirtualDrive(Source source, std::string path);
  std::uint64_t Now() const;
  void UpdateTray();
  void Advance();
  bool Faulty();
  void Trace(const char* what, ULONG category, ULONG function);
  APIRET Disk(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data, ULONG dataLength);
  APIRET Audio(ULONG function, const std::uint8_t* params, ULONG paramLength, std::uint8_t* data, ULONG dataLength);

  Source source_;
  std::string path_;
  std::optional<DiscToc> disc_;
  FileStamp loaded_;
  std::optional<FileStamp> ejected_;
  std::optional<DiscToc> fixed_;
  bool demoOut_ = false;
  std::uint64_t ejectedAtMs_ = 0;

  Play play_ = Play::Idle;
  std::uint32_t position_ = 0;  // absolute frames
  std::uint32_t rangeEnd_ = 0;
  std::uint64_t playSinceMs_ = 0;
  std::uint32_t playFrom_ = 0;
  std::uint8_t channels_[8] = {0, 255, 1, 255, 2, 255, 3, 255};

  DriveFaults faults_;
  std::mt19937 random_{1};
  std::FILE* trace_ = nullptr;
};

}  // namespace host
