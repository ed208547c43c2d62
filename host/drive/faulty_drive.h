// A wrapper around any drive that makes it flaky (a share of requests
// fail, each takes a while) and writes a line per request to a trace file:
// for trying the player against a bad drive, and for the benchmarks.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "host/drive/drive.h"
#include "host/drive/drive_faults.h"
#include "host/drive/requests.h"

namespace host {

class FaultyDrive : public Drive {
 public:
  // Owns the drive it wraps.
  explicit FaultyDrive(std::unique_ptr<Drive> inner, DriveFaults faults = {});
  // Wraps a drive that lives elsewhere (tests).
  explicit FaultyDrive(Drive& inner, DriveFaults faults = {});
  ~FaultyDrive() override;
  FaultyDrive(const FaultyDrive&) = delete;
  FaultyDrive& operator=(const FaultyDrive&) = delete;

  // Appends one line per open and request: microseconds of the real-time
  // clock, "open" or "ioctl", category and function. false when the file
  // cannot be opened for appending (it must be a regular file or new).
  bool SetTrace(const std::string& path, std::string& error);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_.DiscNotes(); }
  bool MayBlock() const override { return faults_.stallMs > 0 || inner_.MayBlock(); }
  // How a stall passes: by default a sleep on the platform clock (virtual in
  // tests); on a worker thread a plain sleep of that thread.
  void SetSleep(std::function<void(int ms)> sleep) { sleep_ = std::move(sleep); }

  // Called before each request reaches the drive: a failure code, or
  // NO_ERROR to let it through.
  APIRET Before(DriveRequest request);

 private:
  bool Fails();
  void Trace(const char* what, ULONG category, ULONG function);

  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  DriveFaults faults_;
  std::mt19937 random_;
  std::FILE* trace_ = nullptr;
  std::function<void(int ms)> sleep_;
};

}  // namespace host
