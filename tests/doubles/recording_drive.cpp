#include "tests/doubles/recording_drive.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class RecordingHandle : public os2::CdromDevice {
 public:
  RecordingHandle(RecordingDrive& drive, std::unique_ptr<os2::CdromDevice> inner)
      : drive_(drive), inner_(std::move(inner)) {}
  ~RecordingHandle() override {
    ++drive_.closes;
    --drive_.openNow;
  }
  APIRET IOCtl(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
               ULONG dataLength) override {
    return drive_.Handle(category, function, params, paramLength, data, dataLength, inner_.get());
  }

 private:
  RecordingDrive& drive_;
  std::unique_ptr<os2::CdromDevice> inner_;
};

}  // namespace

os2::CdromDriver* RecordingDrive::Find(char letter) {
  lettersAsked.push_back(letter);
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return upper(letter) == upper(letter_) ? this : nullptr;
}

APIRET RecordingDrive::Open(std::unique_ptr<os2::CdromDevice>& device) {
  if (openResult != NO_ERROR) return openResult;
  if (openNow > 0 && !allowSecondOpen) ADD_FAILURE() << "a second drive handle was opened while one is open";
  std::unique_ptr<os2::CdromDevice> inner;
  if (inner_ != nullptr) {
    const APIRET rc = inner_->Open(inner);
    if (rc != NO_ERROR) return rc;
  }
  ++opens;
  ++openNow;
  device = std::make_unique<RecordingHandle>(*this, std::move(inner));
  return NO_ERROR;
}

APIRET RecordingDrive::Handle(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
                              ULONG dataLength, os2::CdromDevice* inner) {
  DriveRequest r;
  r.category = category;
  r.function = function;
  const auto* p = static_cast<const std::uint8_t*>(params);
  auto* d = static_cast<std::uint8_t*>(data);
  r.params.assign(p, p + paramLength);
  r.dataIn.assign(d, d + dataLength);
  os2::ClockBackend* clock = os2::Clock();
  r.atMs = clock != nullptr ? clock->NowMs() : 0;
  APIRET rc = NO_ERROR;
  if (failing_.count({category, function}) != 0) {
    rc = failCode;
  } else if (inner != nullptr) {
    rc = inner->IOCtl(category, function, params, paramLength, data, dataLength);
  } else if (answer) {
    rc = answer(category, function, p, d, dataLength);
  }
  r.rc = rc;
  r.dataOut.assign(d, d + dataLength);
  requests.push_back(std::move(r));
  return rc;
}

std::vector<std::string> RecordingDrive::Names() const {
  std::vector<std::string> names;
  for (const DriveRequest& r : requests) {
    char name[8];
    std::snprintf(name, sizeof name, "%02x/%02x", static_cast<unsigned>(r.category), static_cast<unsigned>(r.function));
    names.emplace_back(name);
  }
  return names;
}

int RecordingDrive::Count(ULONG category, ULONG function) const {
  int n = 0;
  for (const DriveRequest& r : requests) n += r.category == category && r.function == function ? 1 : 0;
  return n;
}
