// The packet commands (MMC) the drive answers, as CDROM_SEND_PACKET and
// SG_IO hand them over: a command block, a data buffer, and back the sense
// and how many bytes moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fakecd/drive_model.h"
#include "fakecd/fault_plan.h"
#include "fakecd/sense.h"

namespace fakecd {

struct Outcome {
  Sense sense;
  std::size_t transferred = 0;  // bytes to or from the buffer
};

// Runs one command. data holds length bytes: the answer for a command that
// reads, the parameters for one that writes (MODE SELECT).
Outcome RunCommand(DriveModel& drive, const std::uint8_t* cdb, std::size_t cdbLength, std::uint8_t* data,
                   std::size_t length);

// Which kind of call a command is, for the hang fault.
CallKind KindOfCommand(const std::uint8_t* cdb, std::size_t cdbLength);

}  // namespace fakecd
