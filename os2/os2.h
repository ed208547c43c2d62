// The OS/2 base, video and keyboard calls the player makes, by their OS/2
// names, types and constants. They are implemented once in this library and
// forwarded to the backends installed at start (see os2/backends.h).
#pragma once

#include <cstdint>

using APIRET = std::uint32_t;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using BYTE = std::uint8_t;
using HFILE = std::uint32_t;
using HVIO = std::uint16_t;
using HKBD = std::uint16_t;

// Return codes.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_NOT_READY = 21;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_VIO_ROW = 358;
inline constexpr APIRET ERROR_VIO_COL = 359;
inline constexpr APIRET ERROR_KBD_NO_KEYSTROKE = 0xFFFF;  // private: IO_NOWAIT found nothing
// Device-driver errors come back as 0xFF00 + the driver's status code.
inline constexpr APIRET ERROR_DRIVER_BASE = 0xFF00;
inline constexpr APIRET ERROR_DRV_NOT_READY = 0xFF02;
inline constexpr APIRET ERROR_DRV_UNKNOWN_COMMAND = 0xFF03;
inline constexpr APIRET ERROR_DRV_GENERAL_FAILURE = 0xFF0C;
inline constexpr APIRET ERROR_DRV_INVALID_PARAMETER = 0xFF13;

// DosOpen.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG OPEN_FLAGS_DASD = 0x8000;

// DosDevIOCtl categories and the CD-ROM functions.
inline constexpr ULONG IOCTL_CDROMDISK = 0x80;
inline constexpr ULONG IOCTL_CDROMAUDIO = 0x81;
inline constexpr ULONG CDROMDISK_EJECTDISK = 0x44;
inline constexpr ULONG CDROMDISK_DEVICESTATUS = 0x60;
inline constexpr ULONG CDROMDISK_GETSECTORSIZE = 0x63;
inline constexpr ULONG CDROMDISK_GETHEADLOC = 0x70;
inline constexpr ULONG CDROMDISK_GETVOLUMESIZE = 0x78;
inline constexpr ULONG CDROMAUDIO_SETCHANNELCTRL = 0x40;
inline constexpr ULONG CDROMAUDIO_PLAYAUDIO = 0x50;
inline constexpr ULONG CDROMAUDIO_STOPAUDIO = 0x51;
inline constexpr ULONG CDROMAUDIO_RESUMEAUDIO = 0x52;
inline constexpr ULONG CDROMAUDIO_GETCHANNEL = 0x60;
inline constexpr ULONG CDROMAUDIO_GETAUDIODISK = 0x61;
inline constexpr ULONG CDROMAUDIO_GETAUDIOTRACK = 0x62;

// Device status bits of CDROMDISK_DEVICESTATUS.
inline constexpr ULONG CDSTATUS_DOOR_OPEN = 0x0001;
inline constexpr ULONG CDSTATUS_RAW_READ = 0x0004;
inline constexpr ULONG CDSTATUS_AUDIO_SUPPORT = 0x0010;
inline constexpr ULONG CDSTATUS_REDBOOK = 0x0200;
inline constexpr ULONG CDSTATUS_NO_DISC = 0x0800;
inline constexpr ULONG CDSTATUS_PLAYING = 0x1000;

// The parameter packet every CD-ROM request starts with: the signature
// "CD01", then the addressing mode (or the track number of the track
// query) and a start and an end address, little-endian.
inline constexpr char CDROM_SIGNATURE[4] = {'C', 'D', '0', '1'};
inline constexpr ULONG CDROM_PARAM_MODE = 4;
inline constexpr ULONG CDROM_PARAM_START = 5;
inline constexpr ULONG CDROM_PARAM_END = 9;
inline constexpr ULONG CDROM_PARAM_SIZE = 13;
inline constexpr BYTE CDROM_ADDRESS_LBA = 0;
inline constexpr BYTE CDROM_ADDRESS_REDBOOK = 1;

// The track query's control byte: the Q sub-channel control nibble in the
// high four bits, its address mode (1: positions) in the low four.
inline constexpr BYTE TRACK_CONTROL_PREEMPHASIS = 0x1;
inline constexpr BYTE TRACK_CONTROL_COPY_PERMITTED = 0x2;
inline constexpr BYTE TRACK_CONTROL_DATA = 0x4;
inline constexpr BYTE TRACK_CONTROL_FOUR_CHANNEL = 0x8;
inline constexpr BYTE TRACK_ADR_POSITION = 0x1;

// Video.
struct VIOMODEINFO {
  USHORT cb;
  BYTE fbType;
  BYTE color;
  USHORT col;
  USHORT row;
  USHORT hres;
  USHORT vres;
};

struct VIOCURSORINFO {
  USHORT yStart;
  USHORT cEnd;
  USHORT cx;
  USHORT attr;  // 0xFFFF: hidden
};
inline constexpr USHORT VIO_CURSOR_HIDDEN = 0xFFFF;

// Keyboard.
struct KBDKEYINFO {
  BYTE chChar;
  BYTE chScan;
  BYTE fbStatus;
  BYTE bNlsShift;
  USHORT fsState;
  ULONG time;
};

struct KBDINFO {
  USHORT cb;
  USHORT fsMask;
  USHORT chTurnAround;
  USHORT fsInterim;
  USHORT fsState;
};

inline constexpr USHORT IO_WAIT = 0;
inline constexpr USHORT IO_NOWAIT = 1;
inline constexpr BYTE KBDTRF_FINAL_CHAR_IN = 0x40;
inline constexpr USHORT KBDSTF_RIGHTSHIFT = 0x0001;
inline constexpr USHORT KBDSTF_LEFTSHIFT = 0x0002;
inline constexpr USHORT KBDSTF_CONTROL = 0x0004;
inline constexpr USHORT KBDSTF_ALT = 0x0008;

// DOSCALLS
APIRET DosOpen(const char* pszFileName, HFILE* pHf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, void* peaop2);
APIRET DosClose(HFILE hFile);
APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, void* pParams, ULONG cbParmLenMax, ULONG* pcbParmLen,
                   void* pData, ULONG cbDataLenMax, ULONG* pcbDataLen);
APIRET DosSleep(ULONG msec);
APIRET DosBeep(ULONG frequency, ULONG duration);

// VIOCALLS
APIRET VioGetMode(VIOMODEINFO* pvioModeInfo, HVIO hvio);
APIRET VioWrtCharStrAtt(const char* pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO hvio);
APIRET VioReadCellStr(char* pchCellStr, USHORT* pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pCell, HVIO hvio);
APIRET VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioGetCurPos(USHORT* pusRow, USHORT* pusColumn, HVIO hvio);
APIRET VioSetCurType(const VIOCURSORINFO* pvioCursorInfo, HVIO hvio);
APIRET VioGetCurType(VIOCURSORINFO* pvioCursorInfo, HVIO hvio);
APIRET VioWrtTTY(const char* pch, USHORT cb, HVIO hvio);

// KBDCALLS
APIRET KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD hkbd);
APIRET KbdPeek(KBDKEYINFO* pkbci, HKBD hkbd);
APIRET KbdGetStatus(KBDINFO* pkbdinfo, HKBD hkbd);
