/*
 * Stands between the program and a scripted or inner drive and keeps what passes. Open wraps the
 * inner drive's handle, if there is one, in a RecordingHandle whose IOCtl calls come back to
 * Handle, so the requests of all handles land in one list. Handle asks Watch first, then picks the
 * answer, then stores the request. The handles refer back to the drive, so it must outlive them.
 */
#include "tests/doubles/recording_drive.h"

#include <gtest/gtest.h>

namespace {

class RecordingHandle : public os2::CdromDevice {
 public:
  RecordingHandle(RecordingDrive& drive, std::unique_ptr<os2::CdromDevice> inner)
      : drive_(drive), inner_(std::move(inner)) {}
  ~RecordingHandle() override {
    // Destroying the handle is what counts as closing it, so openNow is back at zero once all
    // handles are gone.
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
  // Noted before the comparison, so letters that find no drive are kept too.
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
  // Counted only past both failure returns, because openNow comes down again only when a
  // RecordingHandle is destroyed.
  ++opens;
  ++openNow;
  device = std::make_unique<RecordingHandle>(*this, std::move(inner));
  return NO_ERROR;
}

void RecordingDrive::Runaway(const std::string& what) {
  ADD_FAILURE() << what;
  if (endProgram_) endProgram_();
}

bool RecordingDrive::Watch(std::uint64_t nowMs) {
  switch (stall_.Note(nowMs)) {
    case StallWatch::Verdict::Fine:
      break;
    case StallWatch::Verdict::Stalled:
      Runaway("the drive got " + std::to_string(stall_.limit()) + " requests at " + std::to_string(nowMs) +
              " ms without the clock moving: a loop that never sleeps");
      break;
    case StallWatch::Verdict::StillStalled:
      AbortRunaway("the drive still gets requests at " + std::to_string(nowMs) +
                   " ms without the clock moving, after the program was asked to end");
  }
  // With mostKept_ at 5000 and no Clear, requests 1 to 5000 are kept, the 5001st fails the test
  // and asks the program to end, and the 10001st aborts.
  if (requests.size() < mostKept_) return true;
  ++unrecorded_;
  if (unrecorded_ == 1)
    Runaway("the drive has recorded " + std::to_string(mostKept_) +
            " requests since it was last cleared: a run that does not end");
  if (unrecorded_ > mostKept_) AbortRunaway("the program goes on sending requests after it was asked to end");
  return false;
}

APIRET RecordingDrive::Handle(ULONG category, ULONG function, const void* params, ULONG paramLength, void* data,
                              ULONG dataLength, os2::CdromDevice* inner) {
  os2::ClockBackend* clock = os2::Clock();
  const std::uint64_t now = clock != nullptr ? clock->NowMs() : 0;
  const bool record = Watch(now);
  const auto* p = static_cast<const std::uint8_t*>(params);
  auto* d = static_cast<std::uint8_t*>(data);
  DriveRequest r;
  if (record) {
    r.category = category;
    r.function = function;
    r.params.assign(p, p + paramLength);
    // Copied before the answer, which writes into this same buffer; dataOut takes its contents
    // afterwards.
    r.dataIn.assign(d, d + dataLength);
    r.atMs = now;
  }
  APIRET rc = NO_ERROR;
  // A kind marked with Fail wins over the inner drive and the script, and its data stays as the
  // caller filled it. With none of the three, the request succeeds and changes nothing.
  if (failing_.count({category, function}) != 0) {
    rc = failCode;
  } else if (inner != nullptr) {
    rc = inner->IOCtl(category, function, params, paramLength, data, dataLength);
  } else if (answer) {
    rc = answer(category, function, p, d, dataLength);
  }
  if (record) {
    r.rc = rc;
    r.dataOut.assign(d, d + dataLength);
    requests.push_back(std::move(r));
  }
  return rc;
}

std::vector<std::string> RecordingDrive::Names() const {
  std::vector<std::string> names;
  for (const DriveRequest& r : requests) names.push_back(RequestName(Request{r.category, r.function}));
  return names;
}

int RecordingDrive::Count(Request request) const {
  int n = 0;
  for (const DriveRequest& r : requests) n += r.Is(request) ? 1 : 0;
  return n;
}
