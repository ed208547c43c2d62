// A real drive as the program sets one up from its settings (the sound,
// speed and paranoia variables), driven by commands given as arguments, for
// the tests, which run it with the stand-in drive preloaded. Each command
// prints one line:
//   play:FROM:TO   plays absolute frames [FROM, TO)
//   status         "status playing=P nodisc=N ms=T" (T: how long the call took)
//   head           "head frame=F ms=T"
//   stop, resume, eject, reopen (a new handle, as after a disc wait)
//   wait:MS        sleeps
//   touch:PATH     gives the file the time now (the stand-in takes the disc back)
//   until-idle:MS  polls the status until play ends: "idle after=MS" or "idle never"
//   drive          the stand-in's own state on a handle of its own: "drive audio=A speed=S"
//   notes          "note TEXT" for each note so far
//   end            the drive goes (its engine with it), then "note TEXT" for
//                  each note, those made as it went among them
#include <cdio/cdio.h>

// after cdio.h, whose types they use
#include <cdio/audio.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/sink_choice.h"
#include "host/drive/cdio_drive.h"
#include "host/drive/real_drive_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDevice = "/dev/zqfakecd";

long Since(Clock::time_point at) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count());
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const auto colon = command.find(':', at);
    fields.push_back(command.substr(at, colon - at));
    if (colon == std::string::npos) return fields;
    at = colon + 1;
  }
}

// The drive's audio status and speed, asked on a handle of the probe's own.
void PrintDrive() {
  CdIo_t* cdio = cdio_open(kDevice, DRIVER_DEVICE);
  if (cdio == nullptr) {
    std::printf("drive none\n");
    return;
  }
  cdio_subchannel_t sub;
  std::memset(&sub, 0, sizeof sub);
  cdio_audio_read_subchannel(cdio, &sub);
  std::uint8_t page[64] = {};
  int speed = -1;
  if (mmc_mode_sense_10(cdio, page, sizeof page, CDIO_MMC_CAPABILITIES_PAGE) == DRIVER_OP_SUCCESS) {
    const int kbs = (page[8 + 14] << 8) | page[8 + 15];
    speed = kbs == 7056 ? 0 : kbs / 176;
  }
  std::printf("drive audio=%d speed=%d\n", sub.audio_status, speed);
  cdio_destroy(cdio);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto settings = host::ParseRealDriveSettings(Env("ZEMBROVALITHQUARNEX_AUDIO"), Env("ZEMBROVALITHQUARNEX_SPEED"),
                                                     Env("ZEMBROVALITHQUARNEX_PARANOIA"), error);
  if (!settings) {
    std::printf("settings %s\n", error.c_str());
    return 2;
  }
  host::CdioAudio audio{settings->route, {}, settings->paranoia, settings->speed};
  audio.engine.openSink = host::audio::OpenerFor(settings->sound);
  const auto notes = std::make_shared<host::audio::AudioNotes>();
  audio.engine.notes = notes;
  auto drive = std::make_unique<host::CdioDrive>(kDevice, audio);
  std::unique_ptr<host::DriveDevice> device;
  if (drive->OpenDevice(device) != NO_ERROR) {
    std::printf("open failed\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::string> f = Fields(argv[i]);
    const Clock::time_point at = Clock::now();
    if (f[0] == "play" && f.size() == 3) {
      const APIRET rc =
          device->Play(static_cast<std::uint32_t>(std::stoul(f[1])), static_cast<std::uint32_t>(std::stoul(f[2])));
      std::printf("play rc=%u ms=%ld\n", rc, Since(at));
    } else if (f[0] == "status") {
      host::DriveStatus status;
      device->Status(status);
      std::printf("status playing=%d nodisc=%d ms=%ld\n", status.playing, status.noDisc, Since(at));
    } else if (f[0] == "head") {
      std::uint32_t frame = 0;
      const APIRET rc = device->HeadLocation(frame);
      std::printf("head frame=%u rc=%u ms=%ld\n", frame, rc, Since(at));
    } else if (f[0] == "stop") {
      std::printf("stop rc=%u\n", device->Stop());
    } else if (f[0] == "resume") {
      std::printf("resume rc=%u\n", device->Resume());
    } else if (f[0] == "eject") {
      std::printf("eject rc=%u ms=%ld\n", device->Eject(), Since(at));
    } else if (f[0] == "reopen") {
      device.reset();
      std::printf("reopen rc=%u\n", drive->OpenDevice(device));
      if (!device) return 1;
    } else if (f[0] == "touch" && f.size() == 2) {
      std::printf("touch rc=%d\n", utimensat(AT_FDCWD, f[1].c_str(), nullptr, 0));
    } else if (f[0] == "wait" && f.size() == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(f[1])));
    } else if (f[0] == "until-idle" && f.size() == 2) {
      const long limit = std::stol(f[1]);
      host::DriveStatus status;
      status.playing = true;
      while (Since(at) < limit) {
        status = {};
        device->Status(status);
        if (!status.playing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (status.playing)
        std::printf("idle never\n");
      else
        std::printf("idle after=%ld nodisc=%d\n", Since(at), status.noDisc);
    } else if (f[0] == "drive") {
      PrintDrive();
    } else if (f[0] == "notes") {
      for (const std::string& note : drive->Notes().Peek()) std::printf("note %s\n", note.c_str());
    } else if (f[0] == "end") {
      device.reset();
      drive.reset();
      for (const std::string& note : notes->Peek()) std::printf("note %s\n", note.c_str());
      std::fflush(stdout);
      return 0;
    } else {
      std::printf("unknown %s\n", argv[i]);
    }
    std::fflush(stdout);
  }
  device.reset();
  drive.reset();
  return 0;
}
