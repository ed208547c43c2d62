/*
 * Checks DecodeRequest, which takes a category, a function and two byte packets, makes one typed
 * call on a DriveDevice and encodes its answer into the data packet. Most tests send Packets
 * through Send to a FakeDevice, then look at the call it recorded and the bytes that came back.
 * Malformed packets go to DecodeRequest directly, because their numbers and lengths must be wrong.
 * The last test replaces the fake with two real kinds of drive and compares their codes.
 */
#include "host/drive/request_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/drive/cdio_drive.h"
#include "host/drive/requests.h"
#include "host/drive/virtual_drive.h"
#include "os2/little_endian.h"
#include "os2/red_book.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/host/image/image_fixture.h"

namespace {

using host::DriveRequest;

// A device that records the typed call it gets and answers with fixed values.
class FakeDevice : public host::DriveDevice {
 public:
  APIRET Eject() override { return Record("eject"); }
  // Like the other queries here, this fills its output before it returns the code, even when that
  // code is an error. The failed query test depends on it: a decoder that encoded the output
  // without looking at the code would be caught.
  APIRET Status(host::DriveStatus& s) override {
    s = status;
    return Record("status");
  }
  APIRET SectorSize(std::uint16_t& b) override {
    b = 2352;
    return Record("sector-size");
  }
  APIRET HeadLocation(std::uint32_t& f) override {
    f = head;
    return Record("head-location");
  }
  APIRET VolumeSize(std::uint32_t& s) override {
    // Four different bytes, so a wrong byte order or a lost byte shows in the encoded answer.
    s = 0x01020304;
    return Record("volume-size");
  }
  APIRET SetChannels(const host::ChannelControl& c) override {
    channels = c;
    return Record("set-channels");
  }
  APIRET QueryChannels(host::ChannelControl& c) override {
    c = channels;
    return Record("query-channels");
  }
  APIRET Play(std::uint32_t f, std::uint32_t t) override {
    from = f;
    to = t;
    return Record("play");
  }
  APIRET Stop() override { return Record("stop"); }
  APIRET Resume() override { return Record("resume"); }
  APIRET DiscInfo(host::DiscSummary& d) override {
    d = {2, 14, FramesOfRedBook(RedBook(70, 3, 9))};
    return Record("disc-info");
  }
  APIRET TrackInfo(std::uint8_t track, host::TrackSummary& t) override {
    askedTrack = track;
    t = {FramesOfRedBook(RedBook(4, 5, 6)), TRACK_CONTROL_COPY_PERMITTED | TRACK_CONTROL_PREEMPHASIS};
    return Record("track-info");
  }

  // Every operation returns through here, so setting `answer` makes all of them fail alike. The
  // text recorded must equal the request's name in host::kRequests, which the first test compares.
  APIRET Record(const char* call) {
    calls.push_back(call);
    return answer;
  }
  std::vector<std::string> calls;
  APIRET answer = NO_ERROR;
  host::DriveStatus status;
  std::uint32_t head = 0;
  host::ChannelControl channels;
  std::uint32_t from = 0, to = 0;
  // Track numbers are bytes, so -1 cannot be mistaken for one that was asked for.
  int askedTrack = -1;
};

struct Packets {
  // Signature, mode byte and two 32 bit addresses: 13 bytes, enough for Play, the longest.
  // Requests that need less accept the surplus. The zeros are valid as they stand, a play from
  // block 0 to block 0.
  std::vector<std::uint8_t> params{'C', 'D', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 0xEE marks bytes nobody wrote. Eight bytes hold the largest data packet, the four pairs of the
  // channel requests.
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(8, 0xEE);
};

// Category and function come from the request table and the lengths from the vectors, so a test
// changes a request by editing its packets alone.
APIRET Send(host::DriveDevice& device, DriveRequest request, Packets& p) {
  const host::RequestInfo& info = host::InfoOf(request);
  return host::DecodeRequest(device, info.category, info.function, p.params.data(), static_cast<ULONG>(p.params.size()),
                             p.data.data(), static_cast<ULONG>(p.data.size()));
}

// Walks the whole table, so a request added to kRequests is tested as well and needs an operation
// in FakeDevice that records its name. Comparing the full list also catches a second, unwanted
// call.
TEST(RequestDecoder, EveryRequestReachesItsOwnOperation) {
  for (const host::RequestInfo& info : host::kRequests) {
    FakeDevice device;
    Packets p;
    EXPECT_EQ(Send(device, info.request, p), NO_ERROR) << info.name;
    EXPECT_EQ(device.calls, std::vector<std::string>{info.name});
  }
}

TEST(RequestDecoder, MalformedRequestsNeverReachTheDrive) {
  // Two kinds of error are kept apart. A packet of the wrong shape gives ERROR_INVALID_PARAMETER,
  // while a complete packet with an impossible address gives ERROR_DRV_INVALID_PARAMETER. The
  // short data lengths are one byte below the need: 3 of 4 for status, 5 of 6 for disc info, 4 of
  // 5 for track info.
  struct Case {
    const char* what;
    ULONG category;
    ULONG function;
    std::vector<std::uint8_t> params;
    ULONG dataLength;
    APIRET rc;
  };
  // A valid Red Book play: mode 1, then each address as frame, second, minute and a zero byte. It
  // runs from second 2 to second 3, frames 150 to 225. In the rows that use it, only the numbers
  // or the data length can be at fault.
  const std::vector<std::uint8_t> ok{'C', 'D', '0', '1', 1, 0, 2, 0, 0, 0, 3, 0, 0};
  const Case cases[] = {
      {"no signature", IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS, {'C', 'D', '0', '2', 0}, 8, ERROR_INVALID_PARAMETER},
      {"short signature", IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS, {'C', 'D', '0'}, 8, ERROR_INVALID_PARAMETER},
      {"other category", 0x82, CDROMDISK_DEVICESTATUS, ok, 8, ERROR_INVALID_FUNCTION},
      {"unknown function", IOCTL_CDROMAUDIO, 0x99, ok, 8, ERROR_DRV_UNKNOWN_COMMAND},
      {"status data short", IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS, ok, 3, ERROR_INVALID_PARAMETER},
      {"sector size data short", IOCTL_CDROMDISK, CDROMDISK_GETSECTORSIZE, ok, 1, ERROR_INVALID_PARAMETER},
      {"head without mode", IOCTL_CDROMDISK, CDROMDISK_GETHEADLOC, {'C', 'D', '0', '1'}, 8, ERROR_INVALID_PARAMETER},
      {"volume size data short", IOCTL_CDROMDISK, CDROMDISK_GETVOLUMESIZE, ok, 3, ERROR_INVALID_PARAMETER},
      {"channels data short", IOCTL_CDROMAUDIO, CDROMAUDIO_SETCHANNELCTRL, ok, 7, ERROR_INVALID_PARAMETER},
      {"query channels short", IOCTL_CDROMAUDIO, CDROMAUDIO_GETCHANNEL, ok, 7, ERROR_INVALID_PARAMETER},
      {"play without end",
       IOCTL_CDROMAUDIO,
       CDROMAUDIO_PLAYAUDIO,
       {'C', 'D', '0', '1', 1, 0, 2, 0, 0},
       0,
       ERROR_INVALID_PARAMETER},
      {"disc info short", IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIODISK, ok, 5, ERROR_INVALID_PARAMETER},
      {"track info short", IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIOTRACK, ok, 4, ERROR_INVALID_PARAMETER},
      {"frame 75",
       IOCTL_CDROMAUDIO,
       CDROMAUDIO_PLAYAUDIO,
       {'C', 'D', '0', '1', 1, 75, 2, 0, 0, 0, 3, 0, 0},
       0,
       ERROR_DRV_INVALID_PARAMETER},
      {"second 60",
       IOCTL_CDROMAUDIO,
       CDROMAUDIO_PLAYAUDIO,
       {'C', 'D', '0', '1', 1, 0, 60, 0, 0, 0, 3, 0, 0},
       0,
       ERROR_DRV_INVALID_PARAMETER},
      {"byte 3 set",
       IOCTL_CDROMAUDIO,
       CDROMAUDIO_PLAYAUDIO,
       {'C', 'D', '0', '1', 1, 0, 2, 0, 0, 0, 3, 0, 1},
       0,
       ERROR_DRV_INVALID_PARAMETER},
      {"block past 32 bits",
       IOCTL_CDROMAUDIO,
       CDROMAUDIO_PLAYAUDIO,
       {'C', 'D', '0', '1', 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       ERROR_DRV_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    FakeDevice device;
    // The buffer is 8 bytes whatever length the row states, so a write past the stated length
    // lands in the marks and is seen by the check below.
    std::vector<std::uint8_t> data(8, 0xEE);
    std::vector<std::uint8_t> params = c.params;
    EXPECT_EQ(host::DecodeRequest(device, c.category, c.function, params.data(), static_cast<ULONG>(params.size()),
                                  data.data(), c.dataLength),
              c.rc)
        << c.what;
    EXPECT_TRUE(device.calls.empty()) << c.what;
    EXPECT_EQ(data, std::vector<std::uint8_t>(8, 0xEE)) << c.what << ": the data packet is left alone";
  }
}

TEST(RequestDecoder, AnswersAreEncodedAsTheDriverInterfaceLaysThemOut) {
  FakeDevice device;
  Packets p;
  // The first two flags must come out as no disc and door open, the third as playing. The whole
  // word is compared here, so the read and audio bits are checked too; the second round looks only
  // at the three that change.
  device.status = {true, true, false};
  ASSERT_EQ(Send(device, DriveRequest::Status, p), NO_ERROR);
  EXPECT_EQ(Le32(p.data.data()),
            CDSTATUS_RAW_READ | CDSTATUS_AUDIO_SUPPORT | CDSTATUS_REDBOOK | CDSTATUS_NO_DISC | CDSTATUS_DOOR_OPEN);
  device.status = {false, false, true};
  ASSERT_EQ(Send(device, DriveRequest::Status, p), NO_ERROR);
  EXPECT_EQ(Le32(p.data.data()) & (CDSTATUS_NO_DISC | CDSTATUS_PLAYING | CDSTATUS_DOOR_OPEN), CDSTATUS_PLAYING);

  ASSERT_EQ(Send(device, DriveRequest::SectorSize, p), NO_ERROR);
  EXPECT_EQ(Le16(p.data.data()), 2352);
  ASSERT_EQ(Send(device, DriveRequest::VolumeSize, p), NO_ERROR);
  EXPECT_EQ(Le32(p.data.data()), 0x01020304u);

  // The head as a Red Book value (mode 1) or as a block address (mode 0).
  device.head = FramesOfRedBook(RedBook(1, 2, 3));
  p.params[CDROM_PARAM_MODE] = CDROM_ADDRESS_REDBOOK;
  ASSERT_EQ(Send(device, DriveRequest::HeadLocation, p), NO_ERROR);
  EXPECT_EQ(Le32(p.data.data()), RedBook(1, 2, 3));
  p.params[CDROM_PARAM_MODE] = CDROM_ADDRESS_LBA;
  ASSERT_EQ(Send(device, DriveRequest::HeadLocation, p), NO_ERROR);
  // 1:02:03 is 62 * 75 + 3 = 4653 frames; less the 150 of the lead-in that makes block 4503.
  EXPECT_EQ(Le32(p.data.data()), device.head - LEAD_IN_FRAMES);
  device.head = 100;  // inside the lead-in: block 0, never a wrapped-around number
  ASSERT_EQ(Send(device, DriveRequest::HeadLocation, p), NO_ERROR);
  EXPECT_EQ(Le32(p.data.data()), 0u);

  ASSERT_EQ(Send(device, DriveRequest::DiscInfo, p), NO_ERROR);
  EXPECT_EQ(p.data[0], 2);
  EXPECT_EQ(p.data[1], 14);
  // The address follows the two track bytes directly, at offset 2 with no padding, which is why
  // the answer takes 6 bytes.
  EXPECT_EQ(Le32(p.data.data() + 2), RedBook(70, 3, 9));

  // For this request the byte at the mode's place is the track number.
  p.params[CDROM_PARAM_MODE] = 7;
  ASSERT_EQ(Send(device, DriveRequest::TrackInfo, p), NO_ERROR);
  EXPECT_EQ(device.askedTrack, 7);
  EXPECT_EQ(Le32(p.data.data()), RedBook(4, 5, 6));
  // The control bits fill the upper half of the byte and the address type the lower half.
  EXPECT_EQ(p.data[4], (TRACK_CONTROL_COPY_PERMITTED | TRACK_CONTROL_PREEMPHASIS) << 4 | TRACK_ADR_POSITION);

  // The packet holds four pairs of input channel and volume, while ChannelControl holds all the
  // inputs and then all the volumes. The pair 2, 7 at the end becomes input[3] = 2 and volume 7,
  // for instance.
  p.data = {0, 200, 1, 100, 3, 0, 2, 7};
  ASSERT_EQ(Send(device, DriveRequest::SetChannels, p), NO_ERROR);
  EXPECT_EQ(device.channels, (host::ChannelControl{{0, 1, 3, 2}, {200, 100, 0, 7}}));
  // Cleared first, so the bytes compared below must come from the device and not from the packet
  // just sent.
  p.data.assign(8, 0);
  ASSERT_EQ(Send(device, DriveRequest::QueryChannels, p), NO_ERROR);
  EXPECT_EQ(p.data, (std::vector<std::uint8_t>{0, 200, 1, 100, 3, 0, 2, 7}));
}

// The device is given frames counted from 0:00:00 in either mode. Red Book 0:02:00 is 2 * 75 =
// 150, and block 0 becomes the same frame once the lead-in is added; 3:00:74 is 3 * 4500 + 74 =
// 13574.
TEST(RequestDecoder, PlayTakesRedBookOrBlockAddresses) {
  FakeDevice device;
  Packets p;
  p.params[CDROM_PARAM_MODE] = CDROM_ADDRESS_REDBOOK;
  PutLe32(p.params.data() + CDROM_PARAM_START, RedBook(0, 2, 0));
  PutLe32(p.params.data() + CDROM_PARAM_END, RedBook(3, 0, 74));
  ASSERT_EQ(Send(device, DriveRequest::Play, p), NO_ERROR);
  EXPECT_EQ(device.from, 150u);
  EXPECT_EQ(device.to, 3u * 4500 + 74);
  p.params[CDROM_PARAM_MODE] = CDROM_ADDRESS_LBA;
  PutLe32(p.params.data() + CDROM_PARAM_START, 0);
  PutLe32(p.params.data() + CDROM_PARAM_END, 1000);
  ASSERT_EQ(Send(device, DriveRequest::Play, p), NO_ERROR);
  EXPECT_EQ(device.from, LEAD_IN_FRAMES);
  EXPECT_EQ(device.to, 1000 + LEAD_IN_FRAMES);
}

TEST(RequestDecoder, AFailedQueryLeavesTheDataPacketAlone) {
  for (const host::RequestInfo& info : host::kRequests) {
    FakeDevice device;
    device.answer = ERROR_DRV_NOT_READY;
    Packets p;
    EXPECT_EQ(Send(device, info.request, p), ERROR_DRV_NOT_READY) << info.name;
    // SetChannels is left out because its data packet is the caller's input, not room for an
    // answer.
    if (info.request != DriveRequest::SetChannels) {
      EXPECT_EQ(p.data, std::vector<std::uint8_t>(8, 0xEE)) << info.name;
    }
  }
}

// The same bad requests to both kinds of drive: the same codes.
TEST(RequestDecoder, BothDrivesAnswerABadRequestAlike) {
  VirtualClock clock;
  os2::InstallClock(&clock);
  ImageFolder dir;
  dir.Raw("disc.bin", 12000);
  const std::string cue = dir.Write("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // CdioDrive is given the cue sheet in place of a device path, so both drives read the same disc
  // and no hardware is needed.
  host::CdioDrive cdio(cue);
  std::unique_ptr<host::VirtualDrive> image = host::VirtualDrive::Image(cue);
  // Declared after both drives, so the devices are destroyed before the drives that opened them.
  std::unique_ptr<host::DriveDevice> devices[2];
  ASSERT_EQ(cdio.OpenDevice(devices[0]), NO_ERROR);
  ASSERT_EQ(image->OpenDevice(devices[1]), NO_ERROR);
  struct Bad {
    ULONG category;
    ULONG function;
    std::vector<std::uint8_t> params;
    ULONG dataLength;
  };
  const Bad bad[] = {
      {IOCTL_CDROMAUDIO, CDROMAUDIO_PLAYAUDIO, {'C', 'D', '0', '1', 1, 99, 2, 0, 0, 0, 3, 0, 0}, 0},
      {IOCTL_CDROMAUDIO, CDROMAUDIO_PLAYAUDIO, {'C', 'D', '0', '1', 1, 0, 2}, 0},
      {IOCTL_CDROMAUDIO, CDROMAUDIO_GETAUDIOTRACK, {'C', 'D', '0', '1', 1}, 2},
      {IOCTL_CDROMDISK, 0x61, {'C', 'D', '0', '1', 1}, 8},
      {IOCTL_CDROMDISK, CDROMDISK_DEVICESTATUS, {'X', 'D', '0', '1', 1}, 8},
  };
  // The codes are compared with each other and not with fixed values; the check against NO_ERROR
  // keeps two drives that both accept the request from passing. Each drive gets its own copy of
  // the packets, so the first run cannot affect the second.
  for (const Bad& b : bad) {
    APIRET rc[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<std::uint8_t> params = b.params;
      std::uint8_t data[8] = {};
      rc[i] = host::DecodeRequest(*devices[i], b.category, b.function, params.data(), static_cast<ULONG>(params.size()),
                                  data, b.dataLength);
    }
    EXPECT_EQ(rc[0], rc[1]) << std::hex << b.category << "/" << b.function;
    EXPECT_NE(rc[0], NO_ERROR);
  }
  os2::InstallClock(nullptr);
}

}  // namespace
