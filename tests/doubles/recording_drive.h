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

struct DriveRequest {
  ULONG category;
  ULONG function;
  std::vector<std::uint8_t> params;
  std::vector<std::uint8_t> dataIn;
  std::vector<std::uint8_t> dataOut;
  APIRET rc;
  std::uint64_t atMs;
};

class RecordingDrive : public os2::DriveTable, public os2::CdromDriver {
 public:
  using Answer = std::function<APIRET(ULONG category, ULONG function, const std::uint8_t* params, std::uint8_t* data,
                                      ULONG dataLength)>;

  explicit RecordingDrive(char letter = 'J', os2::CdromDriver* inner = nullptr) : letter_(letter), inner_(inner) {}

  os2::CdromDriver* Find(char letter) override;
  APIRET Open(std::unique_ptr<os2::CdromDevice>& device) override;
  APIRET Handle(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data, ULONG dataLength,
                os2::CdromDevice* inner);

  void SetInner(os2::CdromDriver* inner) { inner_ = inner; }
  // Requests (category, function) that fail with failCode before reaching the drive.
  void Fail(ULONG category, ULONG function) { failing_.insert({category, function}); }
  void Heal() { failing_.clear(); }

  // Requests since the last Clear, as "cat/fn" names, e.g. "81/51".
  std::vector<std::string> Names() const;
  int Count(ULONG category, ULONG function) const;
  void Clear() { requests.clear(); }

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
  char letter_;
  os2::CdromDriver* inner_;
  std::set<std::pair<ULONG, ULONG>> failing_;
};
