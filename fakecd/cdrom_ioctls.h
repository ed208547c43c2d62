// The CD-ROM ioctls of linux/cdrom.h, the packet pass-throughs
// (CDROM_SEND_PACKET, SG_IO) and the few SCSI and block ioctls a CD-ROM
// block device answers, as the kernel's sr and cdrom drivers answer them on
// top of the drive.
#pragma once

#include "fakecd/drive_model.h"
#include "fakecd/fault_plan.h"

namespace fakecd {

// The ioctl's result (0 or more), or -1 with error set to the errno.
int DeviceIoctl(DriveModel& drive, unsigned long request, void* arg, int& error);

// Which kind of call an ioctl is, for the hang fault (a packet's opcode
// decides for the pass-throughs).
CallKind KindOfIoctl(unsigned long request, const void* arg);

}  // namespace fakecd
