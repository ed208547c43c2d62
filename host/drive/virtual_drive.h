// A CD-ROM drive in software: it holds a disc image or the built-in demo
// disc, answers every request as a drive would and plays audio on the
// platform clock (the head moves 75 frames a second) or, made audible,
// through the sound engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/audio/audio_engine.h"
#include "host/drive/drive.h"
#include "host/drive/play_head.h"
#include "host/image/disc_image.h"
#include "host/image/disc_toc.h"

namespace host {

class VirtualDrive : public Drive {
 public:
  // The demo disc; it comes back by itself this long after an eject.
  static constexpr std::uint64_t kDemoReturnMs = 3000;
  // An image that could not be read is read again when it changes, and
  // when an entry of its folder changes (a file it names may turn up
  // beside it without the image itself changing), then at most this often
  // and never sooner than this many times the last read took. While
  // neither changes it is not read again.
  static constexpr std::uint64_t kRetryImageMs = 1000;
  static constexpr std::uint64_t kRetryCostFactor = 1000;

  static std::unique_ptr<VirtualDrive> Demo();
  // A disc image: in the drive while the file exists, reloaded when it changes.
  static std::unique_ptr<VirtualDrive> Image(std::string path);
  // A drive holding this table of contents (tests).
  static std::unique_ptr<VirtualDrive> Holding(DiscToc toc);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override;
  std::optional<DiscTitles> Titles() override;
  std::vector<std::string> DiscNotes() override;

  // Makes the drive audible: from the first play on, the audio of the range
  // it plays goes through an engine made with these options, and the head
  // and the play state are what the listener hears. Without it the drive
  // plays silently on the platform clock. Whatever played stops.
  void SetAudio(audio::AudioEngine::Options options);

  // For tests: take the disc out or put it back without an eject.
  void Remove();
  void Insert(DiscToc toc);
  // The head position in absolute frames.
  std::uint32_t HeadFrames();
  bool IsPlayingNow();

  // The requests of every handle on the drive, after the tray and the head
  // have been brought up to the clock's time.
  APIRET Eject();
  APIRET Status(DriveStatus& status);
  APIRET SectorSize(std::uint16_t& bytes);
  APIRET HeadLocation(std::uint32_t& frame);
  APIRET VolumeSize(std::uint32_t& sectors);
  APIRET SetChannels(const ChannelControl& channels);
  APIRET QueryChannels(ChannelControl& channels);
  APIRET Play(std::uint32_t from, std::uint32_t to);
  APIRET Stop();
  APIRET Resume();
  APIRET DiscInfo(DiscSummary& disc);
  APIRET TrackInfo(std::uint8_t track, TrackSummary& answer);

 private:
  enum class Source { Demo, Image, Fixed };
  struct FileStamp {
    bool exists = false;
    std::int64_t mtimeNs = 0;
    std::int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };

  VirtualDrive(Source source, std::string path);
  static DiscTitles DemoTitles();
  std::uint64_t Now() const;
  static FileStamp StampOf(const std::string& path);
  // Whether a change made now could leave the stamp as it is: a file's time
  // moves in the file system's coarse ticks (up to 2 s on some), so a stamp
  // taken within a tick of its last change cannot tell a later one.
  static bool TooRecent(const FileStamp& stamp);
  // Which disc is in the drive, at the clock's time.
  void Sync() { UpdateTray(); }
  void UpdateTray();

  Source source_;
  std::string path_;
  std::optional<DiscToc> disc_;
  std::shared_ptr<audio::AudioSource> audio_;
  std::optional<DiscTitles> titles_;  // the disc's audio, for the engine
  std::vector<std::string> notes_;    // what reading the image remarked on
  std::string loadError_;             // why the image last read holds no disc
  std::uint64_t loadedAtMs_ = 0;
  FileStamp loaded_;
  FileStamp loadedFolder_;     // the image's folder when it was last read
  bool folderRecent_ = false;  // its time was too near the read's to tell a change after it
  std::uint64_t readUs_ = 0;   // what that read took
  std::optional<FileStamp> ejected_;
  std::optional<DiscToc> fixed_;
  bool demoOut_ = false;
  std::uint64_t ejectedAtMs_ = 0;

  // The clock's head, or the engine's once the drive is audible.
  std::unique_ptr<PlayHead> head_;
};

}  // namespace host
