/*
 * Runs the Dos calls against the test drive of the platform fixture and checks return codes,
 * handle numbers and the packets that arrive there. Each test opens the drive through one helper,
 * then looks at the result from both sides: what the caller gets back, and what the drive recorded
 * or the open-handle count says. The last test watches the outside-call counter around single
 * calls instead.
 */
#include <gtest/gtest.h>

#include "os2/backends.h"
#include "os2/os2.h"
#include "tests/doubles/platform.h"

namespace {

class DosTest : public PlatformTest {
 protected:
  // The default mode opens the drive itself, not a file on it; a test passes another mode to see
  // it refused. The action result is dropped, since the return code and the handle are what the
  // tests compare.
  APIRET Open(const char* name, HFILE& h, ULONG mode = OPEN_FLAGS_DASD | OPEN_SHARE_DENYNONE) {
    ULONG action = 0;
    return DosOpen(name, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
  }
};

TEST_F(DosTest, HandlesAreSmallPositiveAndReused) {
  drive.allowSecondOpen = true;
  HFILE a = 0, b = 0;
  ASSERT_EQ(Open("J:", a), NO_ERROR);
  ASSERT_EQ(Open("j:", b), NO_ERROR);
  EXPECT_GT(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(os2::OpenHandleCount(), 2);
  EXPECT_EQ(DosClose(a), NO_ERROR);
  EXPECT_EQ(DosClose(a), ERROR_INVALID_HANDLE);
  // The lowest free number comes back: b is still open, so the new handle must equal the closed a.
  HFILE c = 0;
  ASSERT_EQ(Open("J:", c), NO_ERROR);
  EXPECT_EQ(c, a);
  EXPECT_EQ(DosClose(b), NO_ERROR);
  EXPECT_EQ(DosClose(c), NO_ERROR);
}

TEST_F(DosTest, NamesThatAreNoDrive) {
  HFILE h = 0;
  EXPECT_EQ(Open("K:", h), ERROR_INVALID_DRIVE);
  // A digit before the colon still has the shape of a drive name, so the answer is a bad drive;
  // the next two lack that shape and count as files that are not found.
  EXPECT_EQ(Open("1:", h), ERROR_INVALID_DRIVE);
  EXPECT_EQ(Open("J:x", h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open("J", h), ERROR_FILE_NOT_FOUND);
  // The name is good here; it is the missing OPEN_FLAGS_DASD that gets the call refused.
  EXPECT_EQ(Open("J:", h, OPEN_SHARE_DENYNONE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(os2::OpenHandleCount(), 0);
}

TEST_F(DosTest, IOCtlPassesPacketsAndLengthsToTheDrive) {
  HFILE h = 0;
  ASSERT_EQ(Open("J:", h), NO_ERROR);
  // Writes a byte and fails as well, to show that the error code comes back unchanged and the data
  // is still handed over.
  drive.answer = [](ULONG, ULONG, const std::uint8_t*, std::uint8_t* data, ULONG) {
    data[0] = 0x42;
    return ERROR_DRV_UNKNOWN_COMMAND;
  };
  std::uint8_t params[13] = {'C', 'D', '0', '1', 7};
  std::uint8_t data[6] = {};
  ULONG pl = 13, dl = 6;
  EXPECT_EQ(DosDevIOCtl(h, IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, params, 13, &pl, data, 6, &dl),
            ERROR_DRV_UNKNOWN_COMMAND);
  ASSERT_EQ(drive.requests.size(), 1u);
  EXPECT_TRUE(drive.requests[0].Is(request::AudioDisc));
  EXPECT_EQ(drive.requests[0].params.size(), 13u);
  EXPECT_EQ(drive.requests[0].params[4], 7);
  EXPECT_EQ(drive.requests[0].dataIn.size(), 6u);
  EXPECT_EQ(data[0], 0x42);
  // Both a plausible number that was not given out and the largest ULONG must be refused before
  // any table lookup goes out of range.
  EXPECT_EQ(DosDevIOCtl(h + 100, IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, params, 13, &pl, data, 6, &dl),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosDevIOCtl(0xFFFFFFFF, IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, params, 13, &pl, data, 6, &dl),
            ERROR_INVALID_HANDLE);
  DosClose(h);
}

TEST_F(DosTest, AFailedDriveOpenGivesNoHandle) {
  drive.openResult = ERROR_NOT_READY;
  HFILE h = 0;
  EXPECT_EQ(Open("J:", h), ERROR_NOT_READY);
  EXPECT_EQ(os2::OpenHandleCount(), 0);
}

}  // namespace

// What counts as reaching outside: the drive, the screen, a key taken or
// found; looking for a key and finding none, reading the buffer back, and
// sleeping do not.
TEST_F(DosTest, OutsideCallsCountWhatReachesOutside) {
  HFILE h = 0;
  std::uint64_t before = os2::OutsideCalls();
  // Reads the counter anew for each step, so steps do not disturb each other, and asks whether it
  // moved, not by how much.
  const auto counted = [&](const char* what, bool expected, auto call) {
    before = os2::OutsideCalls();
    call();
    EXPECT_EQ(os2::OutsideCalls() != before, expected) << what;
  };
  KBDKEYINFO key{};
  // A failed ASSERT inside a lambda leaves the lambda alone, so the later steps would still run.
  counted("a drive opened", true, [&] { ASSERT_EQ(Open("J:", h), NO_ERROR); });
  counted("a drive asked", true, [&] {
    std::uint8_t params[13] = {'C', 'D', '0', '1'};
    std::uint8_t data[6] = {};
    ULONG pl = 13, dl = 6;
    DosDevIOCtl(h, IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, params, 13, &pl, data, 6, &dl);
  });
  counted("a peek that finds nothing", false, [&] { KbdPeek(&key, 0); });
  counted("a sleep", false, [&] { DosSleep(32); });
  counted("a string written", true, [&] {
    const BYTE attr = 0x1F;
    VioWrtCharStrAtt("x", 1, 0, 0, &attr, 0);
  });
  counted("cells read back", false, [&] {
    char cells[4];
    USHORT length = sizeof cells;
    VioReadCellStr(cells, &length, 0, 0, 0);
  });
  counted("the cursor moved", true, [&] { VioSetCurPos(1, 1, 0); });
  // Stamped with the present time, the key is due at once. It must come after the empty peek
  // above, and the peek below leaves it in place for KbdCharIn.
  keyboard.Press(clock.NowMs(), keys::Char('a'));
  counted("a peek that finds a key", true, [&] { KbdPeek(&key, 0); });
  counted("a key taken", true, [&] { KbdCharIn(&key, IO_NOWAIT, 0); });
  counted("a beep", true, [&] { DosBeep(440, 10); });
  counted("a drive closed", true, [&] { DosClose(h); });
}
