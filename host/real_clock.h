/*
 * Serves as the clock that os2::InstallClock puts behind OS/2 calls.
 */
#pragma once

#include "os2/backends.h"

namespace host {

class RealClock : public os2::ClockBackend {
 public:
  std::uint64_t NowMs() override;
  void Sleep(ULONG ms) override;
};

}  // namespace host
