/*
 * Polls the drive and the keyboard in turn until a disc turns up or the user quits, then puts the
 * disc information in the same window. The open handle lives in the shared DriveHandle, which
 * IsAudioDisc and the table reader use, so it is set before either runs.
 */
#include "player/disc_wait.h"

#include "cdrom/transport.h"
#include "os2/os2.h"
#include "os2/red_book.h"
#include "os2/scan_codes.h"
#include "player/disc_table.h"
#include "player/drive_in_use.h"
#include "player/number_text.h"
#include "player/shown_lines.h"
#include "player/title_screen.h"
#include "screen/console.h"
#include "screen/helpers.h"

const std::string KeyHelp[2] = {
    "<^-^ -^>^ last/next track, \x19^\x18^ dec/inc volume, S^p^a^c^e^ pause/resume, A^l^t^-^X^ quit",
    "x^x^ N^u^m^P^a^d^ play track xx, E^ eject disc, A^l^t^-^>^ <^-^ 15sec ff/rew",
};

namespace {
constexpr char kBarChar = static_cast<char>(0xFE);
}  // namespace

std::int32_t WaitForDisc() {
  DriveHandle = -1;
  int passes = 0;
  std::uint8_t lastKey = 0;
  int width = ScreenWidth - 2;
  do {
    // On an 80-column screen the bar gains one cell per pass until the 78th pass blanks it and
    // starts again from 0.
    ++passes;
    WriteStrAt(1, 1, "waiting for CD, press Alt-X to quit", 0x1F);
    WriteStrAt(1, 3, RepeatChar(kBarChar, passes), 0x17);
    // The bar never outgrows what a screen string can hold.
    if (passes == width || passes >= 255) {
      WriteStrAt(1, 3, RepeatChar(' ', passes), 0x17);
      passes = 0;
    }
    DriveHandle = CdOpenDrive(DriveLetter, true);
    if (!IsAudioDisc()) {
      WriteStrAt(1, 4, std::string("no audio CD in drive ") + DriveLetter, 0x1B);
      CdCloseDrive(DriveHandle);
      DriveHandle = -1;
    }
    if (KeyWaiting()) {
      const std::uint8_t c = ReadKeyCode();
      // A first code of 0 announces an extended key, whose scan code the second read fetches; an
      // ordinary character clears lastKey.
      lastKey = c == 0 ? ReadKeyCode() : 0;
    }
    // An extension: the box drawn again at the screen's new size, and the
    // bar started again in it.
    if (lastKey == SCAN_SCREEN_RESIZED) {
      RedrawAtScreenSize();
      width = ScreenWidth - 2;
      passes = 0;
      lastKey = 0;
    }
    DosSleep(32);
  } while (DriveHandle <= 0 && lastKey != SCAN_ALT_X);

  // Alt-X wins over a disc found in the same pass; the drive is given back.
  if (lastKey == SCAN_ALT_X && DriveHandle > 0) CdCloseDrive(DriveHandle);
  if (lastKey == SCAN_ALT_X) DriveHandle = -1;

  WriteStrAt(1, 3, RepeatChar(' ', width), 0x17);
  WriteStrAt(1, 4, RepeatChar(' ', width), 0x17);
  // Blanks just enough for the 35-character prompt: the title shares this row, at column 59 of an
  // 80-column screen, and a full-width blank would erase it.
  WriteStrAt(1, 1, RepeatChar(' ', 40), 0x17);

  const std::int32_t result = DriveHandle;
  if (result > 0) {
    // CddbIdText reads the disc into DiscTable on the way, so it must come before DrawPlaytime,
    // which takes the lead-out from there.
    ShowLine(1, 1, "CddbId    : " + CddbIdText(), 0x1E);
    DrawPlaytime();
    ShowHighlighted(1, 6, KeyHelp[0], 0x1B);
    ShowHighlighted(1, 7, KeyHelp[1], 0x1B);
  }
  return result;
}

std::int32_t WaitForDiscInNewBox() {
  DrawTitleScreen();
  return WaitForDisc();
}

void DrawPlaytime() {
  const RedBookAddress leadOut = DiscTable.LeadOut;
  ShowLine(25, 1,
           "Playtime  : " + PaddedNumber(RedBookMinute(leadOut), 2) + ":" + PaddedNumber(RedBookSecond(leadOut), 2),
           0x1E);
}
