// DosOpen, DosClose, DosDevIOCtl and DosSleep over the installed drive table,
// clock and idle hook. Handles are small positive integers owned here.
#include <atomic>
#include <map>

#include "os2/backends.h"
#include "os2/os2.h"

namespace os2 {
namespace {

DriveTable* g_drives = nullptr;
ClockBackend* g_clock = nullptr;
// Atomic because another thread may clear it during a DosSleep, which loads it once so that the
// pointer tested is the one called.
std::atomic<IdleHook> g_idle{nullptr};
// Owns the open devices: erasing an entry destroys its device, and the handle number becomes free
// again.
std::map<HFILE, std::unique_ptr<CdromDevice>> g_handles;
constexpr std::size_t kMaxHandles = 64;

// The lowest number not in use, counted from 1, so 0 is never a handle: with 1 and 3 open it gives
// 2.
HFILE NextFreeHandle() {
  HFILE h = 1;
  while (g_handles.count(h) != 0) ++h;
  return h;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void InstallDrives(DriveTable* drives) {
  // Handles opened through the old table go first, so none stays usable once the new one is in.
  g_handles.clear();
  g_drives = drives;
}

void InstallClock(ClockBackend* clock) { g_clock = clock; }
void InstallIdle(IdleHook hook) { g_idle.store(hook); }
ClockBackend* Clock() { return g_clock; }
std::uint64_t ClockMs() { return g_clock != nullptr ? g_clock->NowMs() : 0; }
int OpenHandleCount() { return static_cast<int>(g_handles.size()); }

}  // namespace os2

using namespace os2;

APIRET DosOpen(const char* pszFileName, HFILE* pHf, ULONG* pulAction, ULONG /*cbFile*/, ULONG /*ulAttribute*/,
               ULONG fsOpenFlags, ULONG fsOpenMode, void* /*peaop2*/) {
  NoteOutsideCall();
  if (pszFileName == nullptr || pHf == nullptr) return ERROR_INVALID_PARAMETER;
  // Only whole drives opened as devices exist on this platform: "X:".
  if (pszFileName[0] == '\0' || pszFileName[1] != ':' || pszFileName[2] != '\0') return ERROR_FILE_NOT_FOUND;
  if ((fsOpenMode & OPEN_FLAGS_DASD) == 0) return ERROR_ACCESS_DENIED;
  if ((fsOpenFlags & OPEN_ACTION_OPEN_IF_EXISTS) == 0) return ERROR_INVALID_PARAMETER;
  const char letter = pszFileName[0];
  // A character that is no letter, as in "1:", never reaches the table and ends as
  // ERROR_INVALID_DRIVE.
  CdromDriver* driver = (g_drives != nullptr && IsLetter(letter)) ? g_drives->Find(letter) : nullptr;
  if (driver == nullptr) return ERROR_INVALID_DRIVE;
  // Checked before the driver is asked, so a full handle table does not open the drive for
  // nothing.
  if (g_handles.size() >= kMaxHandles) return ERROR_TOO_MANY_OPEN_FILES;
  std::unique_ptr<CdromDevice> device;
  const APIRET rc = driver->Open(device);
  if (rc != NO_ERROR) return rc;
  // A driver may report success yet leave no device; storing that would give DosDevIOCtl a null
  // pointer to call through.
  if (!device) return ERROR_NOT_READY;
  const HFILE h = NextFreeHandle();
  g_handles.emplace(h, std::move(device));
  *pHf = h;
  if (pulAction != nullptr) *pulAction = 1;  // FILE_EXISTED
  return NO_ERROR;
}

APIRET DosClose(HFILE hFile) {
  NoteOutsideCall();
  auto it = g_handles.find(hFile);
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  g_handles.erase(it);
  return NO_ERROR;
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, void* pParams, ULONG cbParmLenMax, ULONG* pcbParmLen,
                   void* pData, ULONG cbDataLenMax, ULONG* pcbDataLen) {
  NoteOutsideCall();
  auto it = g_handles.find(hDevice);
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  // A length given by pointer wins over the maximum, but may not exceed it: with cbDataLenMax 8, a
  // *pcbDataLen of 4 passes 4 on, and 9 is refused below.
  const ULONG paramLength = pcbParmLen != nullptr ? *pcbParmLen : cbParmLenMax;
  const ULONG dataLength = pcbDataLen != nullptr ? *pcbDataLen : cbDataLenMax;
  if (paramLength > cbParmLenMax || dataLength > cbDataLenMax) return ERROR_INVALID_PARAMETER;
  // A null buffer is accepted only with length 0.
  if ((paramLength != 0 && pParams == nullptr) || (dataLength != 0 && pData == nullptr)) return ERROR_INVALID_PARAMETER;
  const APIRET rc = it->second->IOCtl(category, function, pParams, paramLength, pData, dataLength);
  return rc;
}

// Does not call NoteOutsideCall itself, so that sleeps in a row can count as one wait. Without a
// clock it returns at once.
APIRET DosSleep(ULONG msec) {
  // The host draws its cells, and whatever was drawn becomes visible, before
  // the program waits.
  if (const IdleHook idle = g_idle.load()) idle();
  if (VideoBackend* video = Video()) video->Flush();
  if (g_clock != nullptr) g_clock->Sleep(msec);
  return NO_ERROR;
}

APIRET DosBeep(ULONG /*frequency*/, ULONG /*duration*/) {
  NoteOutsideCall();
  if (VideoBackend* video = Video()) video->Bell();
  return NO_ERROR;
}
