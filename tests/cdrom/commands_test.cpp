/*
 * Checks what the drive commands send and what they make of the answer, against a drive double
 * that records its requests. The fixture opens drive J for each test; a test sets drive.answer to
 * choose the reply, makes its calls and then looks at drive.requests, LastDriveResult or the
 * values returned. The byte pattern of AnswerWith makes each expected number show which data bytes
 * a result was taken from. Tests that make several calls use drive.Clear so that index 0 is the
 * request under test.
 */
#include "cdrom/commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "cdrom/transport.h"
#include "os2/red_book.h"
#include "tests/doubles/platform.h"

namespace {

// Opens the drive after the base set-up and closes it before the base tear-down, so that the
// platform doubles are in place for both calls.
class CommandsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    handle = CdOpenDrive('J', true);
    ASSERT_GT(handle, 0);
  }
  void TearDown() override {
    CdCloseDrive(handle);
    PlatformTest::TearDown();
  }
  // The drive fills every data byte with 0xA0 + offset and answers rc.
  void AnswerWith(APIRET rc) {
    // The lambda is kept in drive.answer and runs after this function has returned, so it holds
    // its own copy of rc.
    drive.answer = [rc](ULONG, ULONG, const std::uint8_t*, std::uint8_t* data, ULONG length) {
      for (ULONG i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
      return rc;
    };
  }
  std::int32_t handle = -1;
};

// One row of the packet table: the call to make, and the request, data length and mode byte it
// must produce. The handle is passed in by the test, so the lambdas capture nothing.
struct CommandCase {
  const char* name;
  Request request;
  ULONG dataLength;
  int mode;  // expected byte 4 of the parameters, -1 when not set
  std::function<void(std::int32_t)> call;
};

// Makes each call once against a drive that succeeds and compares the recorded packet with its
// row. A new command needs a row here and a name in RequestName.
TEST_F(CommandsTest, EveryCommandSendsItsPacketShape) {
  const CommandCase cases[] = {
      {"eject", request::Eject, 8, -1, [](std::int32_t h) { CdEjectDisc(h); }},
      {"status", request::DeviceStatus, 8, -1, [](std::int32_t h) { CdDeviceStatus(h); }},
      {"sector size", request::SectorSize, 8, -1, [](std::int32_t h) { CdQuerySectorSize(h); }},
      {"head", request::HeadLocation, 8, CDROM_ADDRESS_REDBOOK,
       [](std::int32_t h) {
         RedBookAddress a;
         CdQueryHeadLocation(h, a);
       }},
      {"volume size", request::VolumeSize, 8, -1, [](std::int32_t h) { CdQueryVolumeSize(h); }},
      {"set channels", request::SetChannels, 8, -1, [](std::int32_t h) { CdSetAudioChannels(h, CdAudioChannels{}); }},
      {"play", request::Play, 8, CDROM_ADDRESS_REDBOOK,
       [](std::int32_t h) { CdPlayAudio(h, RedBook(2, 0, 0), RedBook(7, 16, 0)); }},
      {"stop", request::Stop, 8, -1, [](std::int32_t h) { CdStopAudio(h); }},
      {"resume", request::Resume, 8, -1, [](std::int32_t h) { CdResumeAudio(h); }},
      {"query channels", request::QueryChannels, 8, -1,
       [](std::int32_t h) {
         CdAudioChannels c{};
         CdQueryAudioChannels(h, c);
       }},
      {"disc", request::AudioDisc, sizeof(CdAudioDiscInfo), -1,
       [](std::int32_t h) {
         CdAudioDiscInfo i;
         CdQueryAudioDisc(h, i);
       }},
      {"track", request::AudioTrack, sizeof(CdAudioTrackInfo), 9,
       [](std::int32_t h) {
         CdAudioTrackInfo i;
         // For this command byte 4 holds the track number instead of an address mode, which is why
         // the row expects 9 there.
         CdQueryAudioTrack(h, 9, i);
       }},
  };
  AnswerWith(NO_ERROR);
  for (const CommandCase& c : cases) {
    // Drops the previous row's request, so that exactly one is left to count after the call.
    drive.Clear();
    c.call(handle);
    ASSERT_EQ(drive.requests.size(), 1u) << c.name;
    const DriveRequest& r = drive.requests[0];
    // Comparing names instead of numbers makes a failure message readable.
    EXPECT_EQ(RequestName(Request{r.category, r.function}), RequestName(c.request)) << c.name;
    ASSERT_EQ(r.params.size(), CDROM_PARAM_SIZE) << c.name;
    // The first four bytes are the signature; byte 4, checked next, is the mode or track.
    EXPECT_EQ(std::string(r.params.begin(), r.params.begin() + 4), "CD01") << c.name;
    if (c.mode >= 0) {
      EXPECT_EQ(r.params[CDROM_PARAM_MODE], c.mode) << c.name;
    }
    EXPECT_EQ(r.dataIn.size(), c.dataLength) << c.name;
    // Setting channels sends the caller's values in the data packet, so only the other commands
    // must start from zeros.
    if (!r.Is(request::SetChannels)) {
      EXPECT_EQ(r.dataIn, std::vector<std::uint8_t>(c.dataLength, 0)) << c.name << ": data cleared first";
    }
    EXPECT_EQ(LastDriveResult, 0u) << c.name;
  }
}

TEST_F(CommandsTest, PlayCarriesStartAndEndLittleEndian) {
  CdPlayAudio(handle, 0x00030A25, 0x00071000);
  const auto& p = drive.requests.at(0).params;
  // The addresses follow the signature and the mode byte, so they start at byte 5: 0x00030A25 goes
  // out as 25 0A 03 00, then the end address in the next four bytes.
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 5, p.end()),
            (std::vector<std::uint8_t>{0x25, 0x0A, 0x03, 0x00, 0x00, 0x10, 0x07, 0x00}));
}

TEST_F(CommandsTest, ResultsComeFromTheDataPacket) {
  AnswerWith(NO_ERROR);
  // Bytes A0 A1 A2 A3 read as a little-endian number give 0xA3A2A1A0.
  EXPECT_EQ(CdDeviceStatus(handle), 0xA3A2A1A0u);
  EXPECT_EQ(CdQuerySectorSize(handle), 0xA1A0);  // bytes 2-7 ignored
  EXPECT_EQ(CdQueryVolumeSize(handle), 0xA3A2A1A0u);
  RedBookAddress at = 0;
  CdQueryHeadLocation(handle, at);
  EXPECT_EQ(at, 0xA3A2A1A0u);
  CdAudioDiscInfo disc;
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.FirstTrack, 0xA0);
  EXPECT_EQ(disc.LastTrack, 0xA1);
  // The lead-out comes after the two track bytes, so it is read from bytes 2 to 5, A2 to A5.
  EXPECT_EQ(RedBookAddress{disc.LeadOut}, 0xA5A4A3A2u);
  CdAudioTrackInfo track;
  CdQueryAudioTrack(handle, 1, track);
  EXPECT_EQ(RedBookAddress{track.Start}, 0xA3A2A1A0u);
  // The start address fills bytes 0 to 3, which puts the control byte at offset 4.
  EXPECT_EQ(track.Control, 0xA4);
}

TEST_F(CommandsTest, FailuresReadAsZerosExceptTheChannelRecord) {
  // This answer leaves the data buffer untouched, so the zeros expected below do not come from the
  // drive.
  drive.answer = [](ULONG, ULONG, const std::uint8_t*, std::uint8_t*, ULONG) { return ERROR_DRV_NOT_READY; };
  EXPECT_EQ(CdDeviceStatus(handle), 0u);
  EXPECT_EQ(LastDriveResult, ERROR_DRV_NOT_READY);
  EXPECT_EQ(CdQuerySectorSize(handle), 0);
  // Starts from a value other than zero, so that finding 0 proves the variable was written.
  RedBookAddress at = 0x12345678;
  CdQueryHeadLocation(handle, at);
  EXPECT_EQ(at, 0u) << "the head location is written even when the query fails";
  CdAudioChannels channels{{9, 9, 9, 9}, {7, 7, 7, 7}};
  CdQueryAudioChannels(handle, channels);
  EXPECT_EQ(channels.Input[0], 9) << "a failed channel query leaves the record alone";
  EXPECT_EQ(channels.Volume[3], 7);
  CdAudioDiscInfo disc{5, 6, 7};
  CdQueryAudioDisc(handle, disc);
  EXPECT_EQ(disc.FirstTrack, 0);
  EXPECT_EQ(disc.LastTrack, 0);
  EXPECT_EQ(RedBookAddress{disc.LeadOut}, 0u);
}

TEST_F(CommandsTest, ChannelsAreInterleavedOnTheWire) {
  // Input and volume alternate per channel: inputs 0 to 3 with volume 200 go out as 0, 200, 1, 200
  // and so on.
  CdSetAudioChannels(handle, CdAudioChannels{{0, 1, 2, 3}, {200, 200, 200, 200}});
  EXPECT_EQ(drive.requests.at(0).dataIn, (std::vector<std::uint8_t>{0, 200, 1, 200, 2, 200, 3, 200}));

  // Read back and written unchanged: the same eight bytes the drive reported.
  const std::vector<std::uint8_t> reported = {3, 10, 2, 20, 1, 30, 0, 40};
  drive.answer = [&](ULONG, ULONG fn, const std::uint8_t*, std::uint8_t* data, ULONG) {
    // Only the channel query gets data; the write that follows is just answered with success.
    if (fn == CDROMAUDIO_GETCHANNEL) std::copy(reported.begin(), reported.end(), data);
    return NO_ERROR;
  };
  CdAudioChannels channels{};
  CdQueryAudioChannels(handle, channels);
  EXPECT_EQ(channels.Input[0], 3);
  EXPECT_EQ(channels.Volume[0], 10);
  EXPECT_EQ(channels.Input[3], 0);
  EXPECT_EQ(channels.Volume[3], 40);
  drive.Clear();
  CdSetAudioChannels(handle, channels);
  EXPECT_EQ(drive.requests.at(0).dataIn, reported);
}

}  // namespace
