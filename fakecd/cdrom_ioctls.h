// The CD-ROM ioctls of linux/cdrom.h, the packet pass-throughs
// (CDROM_SEND_PACKET, SG_IO) and the few SCSI and block ioctls a CD-ROM
// block device answers, as the kernel's sr and cdrom drivers answer them on
// top of the drive.
#pragma once

#include <chrono>

#include "fakecd/drive_model.h"
#include "fakecd/fault_plan.h"

namespace fakecd {

// The ioctl's result (0 or more), or -1 with error set to the errno.
int DeviceIoctl(DriveModel& drive, unsigned long request, void* arg, int& error);

// Whether the ioctl becomes a command to the drive (and takes a command's
// time), or the kernel answers it by itself (the capabilities, the SCSI
// address, the block size).
bool ReachesDrive(unsigned long request);

// Whether the kernel holds the ioctl while the drive says "becoming
// ready", trying it again every 2 s (its own audio and table ioctls), or
// hands it on at once (the drive's status, the pass-throughs, the tray).
bool WaitsForReady(unsigned long request);
inline constexpr int kReadyTries = 10;
inline constexpr auto kReadyStep = std::chrono::seconds(2);

// Which kind of call an ioctl is, for the hang fault (a packet's opcode
// decides for the pass-throughs).
CallKind KindOfIoctl(unsigned long request, const void* arg);

}  // namespace fakecd
