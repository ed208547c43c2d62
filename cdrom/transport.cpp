/*
 * Each function makes one OS/2 call and keeps that call's return code in LastDriveResult, so the
 * next call of any kind overwrites it. The drive and audio entry points differ only in the
 * category they pass to the shared IOCtl.
 */
#include "cdrom/transport.h"

APIRET LastDriveResult = 0;

namespace {

APIRET IOCtl(std::int32_t handle, ULONG category, ULONG function, void* params, ULONG paramLength, void* data,
             ULONG dataLength) {
  // DosDevIOCtl writes the actual packet lengths back through these copies. They are dropped here,
  // so a caller never learns how many bytes the driver returned.
  ULONG paramInOut = paramLength;
  ULONG dataInOut = dataLength;
  LastDriveResult = DosDevIOCtl(static_cast<HFILE>(handle), category, function, params, paramLength, &paramInOut, data,
                                dataLength, &dataInOut);
  return LastDriveResult;
}

}  // namespace

std::int32_t CdOpenDrive(char letter, bool readOnly) {
  const char name[3] = {letter, ':', '\0'};
  HFILE handle = 0;
  ULONG action = 0;
  // The DASD flag opens the whole drive as a device instead of a file on it.
  const ULONG mode = OPEN_FLAGS_DASD | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE |
                     (readOnly ? OPEN_ACCESS_READONLY : OPEN_ACCESS_READWRITE);
  LastDriveResult = DosOpen(name, &handle, &action, 0, FILE_NORMAL,
                            OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, mode, nullptr);
  return LastDriveResult == NO_ERROR ? static_cast<std::int32_t>(handle) : -1;
}

void CdCloseDrive(std::int32_t& handle) {
  LastDriveResult = DosClose(static_cast<HFILE>(handle));
  if (LastDriveResult == NO_ERROR) handle = -1;
}

APIRET CdDriveIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data,
                    ULONG dataLength) {
  return IOCtl(handle, IOCTL_CDROMDISK, function, params, paramLength, data, dataLength);
}

APIRET CdAudioIOCtl(std::int32_t handle, ULONG function, void* params, ULONG paramLength, void* data,
                    ULONG dataLength) {
  return IOCtl(handle, IOCTL_CDROMAUDIO, function, params, paramLength, data, dataLength);
}
