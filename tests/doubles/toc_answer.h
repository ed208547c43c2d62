// Answers for a recording drive that holds a disc with this table of contents
// (Red Book addresses, os2/red_book.h), as a drive that is not playing would give them.
#pragma once

#include <cstdint>
#include <vector>

#include "os2/red_book.h"
#include "tests/doubles/recording_drive.h"

struct TestDisc {
  std::uint8_t first = 1;
  std::uint8_t last = 0;  // 0: first + starts.size() - 1
  std::uint32_t leadOut = 0;
  std::vector<std::uint32_t> starts;  // one per track, from the first
  std::uint32_t sectors = 0;
  std::uint16_t sectorSize = 2048;
};

RecordingDrive::Answer TocAnswer(TestDisc disc);
