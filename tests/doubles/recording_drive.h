// A drive that records every request it gets and answers from a script, or
// passes the requests on to another drive and records them on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os2/backends.h"
#include "tests/doubles/drive_requests.h"
#include "tests/doubles/runaway.h"

struct DriveRequest {
  ULONG category = 0;
  ULONG function = 0;
  std::vector<std::uint8_t> params;
  std::vector<std::uint8_t> dataIn;
  std::vector<std::uint8_t> dataOut;
  APIRET rc = NO_ERROR;
  std::uint64_t atMs = 0;
  bool Is(Request r) const { return Request{category, function} == r; }
};

class RecordingDrive : public os2::DriveTable, public os2::CdromDriver {
 public:
  using Answer = std::function<APIRET(ULONG category, ULONG function, const std::uint8_t* params, std::uint8_t* data,
                                      ULONG dataLength)>;

  // Requests kept between two Clear calls. A run that reaches it fails the
  // test, is asked to end, and the requests after it are passed on unrecorded:
  // a program that never stops must not eat the machine's memory.
  static constexpr std::size_t kMostKept = 250'000;

  explicit RecordingDrive(char letter = 'J', os2::CdromDriver* inner = nullptr) : letter_(letter), inner_(inner) {}

  os2::CdromDriver* Find(char letter) override;
  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) override;
  APIRET Handle(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data, ULONG dataLength,
                os2::CdromDevice* inner);

  void SetInner(os2::CdromDriver* inner) { inner_ = inner; }
  // Requests of this kind fail with failCode before reaching the drive.
  void Fail(Request r) { failing_.insert({r.category, r.function}); }
  void Heal() { failing_.clear(); }
  // How a runaway program is told to end (the platform sends it Alt-X).
  void OnRunaway(std::function<void()> endProgram) { endProgram_ = std::move(endProgram); }
  // Smaller limits than StallWatch::kCallsAtOneTime and kMostKept, for the
  // tests of the guards themselves.
  void SetRunawayLimits(std::uint64_t callsAtOneTime, std::size_t mostKept) {
    stall_ = StallWatch(callsAtOneTime);
    mostKept_ = mostKept;
  }

  // Requests since the last Clear by their constant names (RequestName).
  std::vector<std::string> Names() const;
  int Count(Request r) const;
  void Clear() {
    requests.clear();
    unrecorded_ = 0;
  }

  Answer answer;  // used when there is no inner drive
  APIRET openResult = NO_ERROR;
  APIRET failCode = ERROR_DRV_GENERAL_FAILURE;
  bool allowSecondOpen = false;
  std::vector<DriveRequest> requests;
  std::vector<char> lettersAsked;
  int opens = 0;  // successful ones
  int closes = 0;
  int openNow = 0;

 private:
  // Notes the request against the runaway guards; false when it is not to
  // be recorded.
  bool Watch(std::uint64_t nowMs);
  void Runaway(const std::string& what);

  char letter_;
  os2::CdromDriver* inner_;
  std::set<std::pair<ULONG, ULONG>> failing_;
  std::function<void()> endProgram_;
  StallWatch stall_;
  std::size_t mostKept_ = kMostKept;
  std::size_t unrecorded_ = 0;
};
