// The Kbd calls over the installed keyboard backend.
#include "os2/backends.h"
#include "os2/os2.h"

namespace os2 {
namespace {
KeyboardBackend* g_keyboard = nullptr;
}  // namespace

void InstallKeyboard(KeyboardBackend* keyboard) { g_keyboard = keyboard; }

}  // namespace os2

using namespace os2;

APIRET KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD /*hkbd*/) {
  if (pkbci == nullptr) return ERROR_INVALID_PARAMETER;
  *pkbci = KBDKEYINFO{};
  if (g_keyboard == nullptr) return ERROR_INVALID_HANDLE;
  NoteOutsideCall();
  const bool wait = fWait == IO_WAIT;
  // A blocking read is a wait: the screen is brought up to date first.
  if (wait) {
    if (VideoBackend* video = Video()) video->Flush();
  }
  if (!g_keyboard->Read(*pkbci, wait)) return wait ? ERROR_INVALID_HANDLE : NO_ERROR;
  pkbci->fbStatus |= KBDTRF_FINAL_CHAR_IN;
  return NO_ERROR;
}

APIRET KbdPeek(KBDKEYINFO* pkbci, HKBD /*hkbd*/) {
  if (pkbci == nullptr) return ERROR_INVALID_PARAMETER;
  *pkbci = KBDKEYINFO{};
  if (g_keyboard == nullptr) return ERROR_INVALID_HANDLE;
  // Only a keystroke found counts: looking and finding none changes nothing.
  if (g_keyboard->Peek(*pkbci)) {
    pkbci->fbStatus |= KBDTRF_FINAL_CHAR_IN;
    NoteOutsideCall();
  }
  return NO_ERROR;
}

APIRET KbdGetStatus(KBDINFO* pkbdinfo, HKBD /*hkbd*/) {
  if (pkbdinfo == nullptr) return ERROR_INVALID_PARAMETER;
  NoteOutsideCall();
  pkbdinfo->fsState = g_keyboard != nullptr ? g_keyboard->ShiftState() : 0;
  return NO_ERROR;
}
