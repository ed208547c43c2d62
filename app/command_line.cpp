/*
 * Carries out the options that answer on standard output and exit without starting the player.
 * RunOption installs the drive table, then hands over to the listing or one of the two identifier
 * printers. Each of these goes through ReadDisc, which opens the drive, fills the shared DiscTable
 * and closes the drive again. The text is built from that table afterwards, so DiscLine and IdLine
 * are only meaningful right after a ReadDisc that returned true. Results go to standard output,
 * reasons and notes to standard error, and Written has the last word on the exit code.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cdrom/commands.h"
#include "cdrom/transport.h"
#include "host/drive/drive_table.h"
#include "host/setup/host_setup.h"
#include "host/titles/musicbrainz_disc_id.h"
#include "os2/backends.h"
#include "os2/os2.h"
#include "os2/red_book.h"
#include "player/disc_table.h"
#include "player/drive_in_use.h"

namespace {

// Kept apart from kUsage because a refused option prints just these lines on standard error, while
// --help prints both texts in a row.
constexpr const char* kSynopsis =
    "usage: zembrovalithquarnex [DRIVE | IMAGE]\n"
    "       zembrovalithquarnex --drives | --id [DRIVE | IMAGE]\n"
    "       zembrovalithquarnex --discid [DRIVE | IMAGE]\n"
    "       zembrovalithquarnex --help | --version\n";

constexpr const char* kUsage =
    "\n"
    "Plays the audio CD in DRIVE (its first letter; J when none is given), or\n"
    "the disc image IMAGE in drive J: an existing file whose name holds a /\n"
    "or ends in .cue, .toc or .nrg (\"Artist - Album.cue\", ./album).\n"
    "\n"
    "  --drives      list the drives: letter, target, the disc or why there is none\n"
    "  --id [DRIVE]  the disc's CDDB identifier line: id, tracks, each track's start\n"
    "                in frames, the playing time in seconds\n"
    "  --discid [DRIVE]\n"
    "                the disc's MusicBrainz disc id\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Keys: Right/Left next/previous track, Up/Down volume, two digits play that\n"
    "track, Alt-Right/Alt-Left 15 s forward/back (also . or > and , or <, which\n"
    "reach the program on the Linux console too), Space pause, E eject, R read the\n"
    "disc anew, Alt-X quit.\n"
    "\n"
    "Settings: each a variable of the environment, or a line of the settings file\n"
    "$XDG_CONFIG_HOME/zembrovalithquarnex/config (by default under ~/.config):\n"
    "NAME = VALUE, the variable's name without ZEMBROVALITHQUARNEX_ in any letter\n"
    "case (\"audio = pulse\"); # starts a comment line; the drive table also a drive\n"
    "a line, spaces and all: \"drive J = ~/rips/Artist - Album.cue\". A variable\n"
    "that is set wins over the file.\n"
    "  ZEMBROVALITHQUARNEX_DRIVES\n"
    "      the drive table, LETTER=TARGET ...: a target is a device (/dev/sr0), an\n"
    "      image (~/album.cue, .toc, .nrg) or demo; a target with spaces in double\n"
    "      quotes or with backslashes, as in a shell: J=~/\"Artist - Album.cue\";\n"
    "      by default J is the default CD-ROM drive and K, L, ... the further\n"
    "      drives libcdio finds\n"
    "  ZEMBROVALITHQUARNEX_AUDIO\n"
    "      where images are heard: auto (the default), alsa:DEVICE, pulse, silent,\n"
    "      wav:PATH; for a real drive also analog\n"
    "  ZEMBROVALITHQUARNEX_DEEMPHASIS\n"
    "      auto (the default): tracks mastered with pre-emphasis are played\n"
    "      de-emphasized; off plays them as they are\n"
    "  ZEMBROVALITHQUARNEX_SPEED\n"
    "      a real drive's read speed: 0-99 times the audio rate (default 4; 0\n"
    "      leaves it alone)\n"
    "  ZEMBROVALITHQUARNEX_PARANOIA\n"
    "      on, or off (the default): read a real drive through libcdio-paranoia\n"
    "  ZEMBROVALITHQUARNEX_CDDB\n"
    "      where discs are looked up: off, HOST[:PORT] (port 8880 by default) or\n"
    "      http://HOST[:PORT]/PATH; by default gnudb.gnudb.org:8880\n"
    "  ZEMBROVALITHQUARNEX_CDDB_HELLO\n"
    "      USER@HOST: the user and host the CDDB greeting gives (for a server\n"
    "      you are registered with)\n"
    "  ZEMBROVALITHQUARNEX_MUSICBRAINZ\n"
    "      off, or the base URL of the MusicBrainz web service asked first\n"
    "      (default https://musicbrainz.org)\n"
    "  ZEMBROVALITHQUARNEX_MPRIS\n"
    "      on (the default) or off: the player on the desktop's session bus\n"
    "  ZEMBROVALITHQUARNEX_FAULTS\n"
    "      a flaky drive, for trying: fail=PERCENT,stall=MS,seed=N\n"
    "  ZEMBROVALITHQUARNEX_TRACE\n"
    "      a regular file that gets one line per drive request\n";

// RefuseUnknownOptions and IsOption both go by this list. RunOption tests for the others by name
// and treats what remains as --id, so an entry added here without a branch there would print the
// CDDB line.
constexpr std::string_view kOptions[] = {"--help", "--version", "--drives", "--id", "--discid"};

bool IsKnownOption(std::string_view argument) {
  return std::find(std::begin(kOptions), std::end(kOptions), argument) != std::end(kOptions);
}

// ZQ_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
constexpr const char* kVersion = "zembrovalithquarnex " ZQ_VERSION "\n";

// What an option printed has reached standard output, or the exit code 1
// after one line on standard error (a full disc, a closed descriptor), as
// cat and ls do.
int Written(int rc) {
  // Cleared so that a value left by some earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  // The flush reports only what was still buffered. ferror also catches a write that failed
  // earlier, when the buffer filled up; its errno is gone by now, and EIO stands in for it.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return rc;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "zembrovalithquarnex: standard output: %s\n", std::strerror(error));
  return 1;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive that may block gives its answers a moment later (they are asked
// on the drive's own thread): an option asks again a little while it says
// it is still waiting.
constexpr int kTries = 20;
// 20 tries of 25 ms make at most 500 ms of sleeping in one loop. A ReadDisc that fails to open can
// go through two such loops, its own and then SettledReason's, so about a second for a drive.
constexpr auto kTryAgain = std::chrono::milliseconds(25);

// An empty reason counts as unsettled, just like the waiting text. When the tries run out the last
// answer is returned as it is, possibly still empty, which is why ReadDisc has a fallback text
// after each call.
std::string SettledReason(char letter) {
  std::string reason = host::DriveReason(letter);
  for (int tries = 0; tries < kTries && (reason.empty() || reason == "waiting for the drive"); ++tries) {
    std::this_thread::sleep_for(kTryAgain);
    reason = host::DriveReason(letter);
  }
  return reason;
}

// Reads the disc in the drive behind the letter into the disc table; the
// reason when it holds no audio disc, as the wait screen would give it.
bool ReadDisc(char letter, std::string& reason) {
  DriveHandle = CdOpenDrive(letter, true);
  for (int tries = 0; DriveHandle <= 0 && tries < kTries; ++tries) {
    // Only a drive that is still waiting is worth opening again; any other reason, an empty one
    // included, ends the loop at once.
    if (host::DriveReason(letter) != "waiting for the drive") break;
    std::this_thread::sleep_for(kTryAgain);
    DriveHandle = CdOpenDrive(letter, true);
  }
  if (DriveHandle <= 0) {
    reason = SettledReason(letter);
    if (reason.empty()) reason = "cannot open the drive";
    return false;
  }
  // The table is read only once the disc has proved to be an audio disc. The handle is closed on
  // either outcome, and the callers work from DiscTable, not from the open drive.
  const bool audio = IsAudioDisc() && ReadDiscTable();
  CdCloseDrive(DriveHandle);
  if (!audio) {
    reason = SettledReason(letter);
    if (reason.empty()) reason = "no audio disc";
  }
  return audio;
}

// The time shown is the lead-out's own minute and second with the frames dropped: a lead-out of
// 0x002D0A4A is minute 45, second 10, frame 74 and prints as 45:10. The id buffer holds eight hex
// digits and the terminating zero.
std::string DiscLine() {
  char id[9];
  std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(CalcCddbId(DiscTable.NumTracks)));
  const RedBookAddress leadOut = DiscTable.LeadOut;
  char text[64];
  std::snprintf(text, sizeof text, "audio disc: %s, %d tracks, %02u:%02u", id, static_cast<int>(DiscTable.NumTracks),
                static_cast<unsigned>(RedBookMinute(leadOut)), static_cast<unsigned>(RedBookSecond(leadOut)));
  return text;
}

// As scripts that look discs up expect it: id, count, starts, seconds.
std::string IdLine() {
  std::string line;
  char word[16];
  std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(CalcCddbId(DiscTable.NumTracks)));
  line = word;
  line += " " + std::to_string(DiscTable.NumTracks);
  // Tracks are counted from 1 here, so the loop includes NumTracks itself.
  for (int i = 1; i <= DiscTable.NumTracks; ++i) line += " " + std::to_string(FrameCount(DiscTable.Tracks[i].Start));
  // Whole seconds, rounded down: a lead-out at frame 203324, at 75 frames a second, gives 2710 and
  // the 74 frames left over are dropped.
  line += " " + std::to_string(FrameCount(DiscTable.LeadOut) / FRAMES_PER_SECOND);
  return line;
}

// What reading the disc remarked on, on standard error: the listing stays
// one line a drive.
void PrintNotes(char letter) {
  for (const std::string& note : host::DriveNotes(letter))
    std::fprintf(stderr, "zembrovalithquarnex: drive %c: note: %s\n", letter, note.c_str());
}

int ListDrives() {
  if (host::DriveLetters().empty()) {
    std::fprintf(stderr,
                 "zembrovalithquarnex: %s: name one in ZEMBROVALITHQUARNEX_DRIVES or a drive line of the "
                 "settings file\n",
                 host::MissingDriveReason().c_str());
    return 1;
  }
  for (char letter : host::DriveLetters()) {
    std::string reason;
    // A drive without an audio disc is an ordinary line of the listing, with the reason in place
    // of the disc, and does not change the exit code. The text is copied out here because the next
    // drive's ReadDisc reuses DiscTable.
    const std::string what = ReadDisc(letter, reason) ? DiscLine() : reason;
    std::printf("%c: %s: %s\n", letter, host::DriveTarget(letter).c_str(), what.c_str());
    PrintNotes(letter);
  }
  return 0;
}

// The drive an option's argument names: its first letter, J without one,
// and J too for an image named on the command line (drive J then holds it).
char OptionDrive(int argc, char** argv) {
  // The image test has to come before the first letter is taken, or "Album.cue" would mean drive
  // A. A plain "k" gives K.
  if (argc <= 2 || argv[2] == nullptr || argv[2][0] == '\0' || host::NamesImageFile(argv[2])) return 'J';
  return Upper(argv[2][0]);
}

int PrintId(int argc, char** argv) {
  const char letter = OptionDrive(argc, argv);
  std::string reason;
  const bool read = ReadDisc(letter, reason);
  // Printed before the result is looked at, so the notes appear for a failed read too.
  PrintNotes(letter);
  if (!read) {
    std::fprintf(stderr, "zembrovalithquarnex: drive %c: %s\n", letter, reason.c_str());
    return 1;
  }
  std::printf("%s\n", IdLine().c_str());
  return 0;
}

// The disc's MusicBrainz identifier, from the table the player read, as the
// lookup sends it: by track number (a disc may start at any), the audio
// session of an enhanced CD.
int PrintDiscId(int argc, char** argv) {
  const char letter = OptionDrive(argc, argv);
  std::string reason;
  if (!ReadDisc(letter, reason)) {
    std::fprintf(stderr, "zembrovalithquarnex: drive %c: %s\n", letter, reason.c_str());
    return 1;
  }
  // ReadDisc succeeded, so reason is still empty here. Each failing path below has to fill it
  // before the shared message at the end prints it.
  const std::optional<host::DiscKey> key = host::DriveTableRead(letter);
  host::MusicBrainzDisc disc;
  if (!key) {
    reason = "the disc went while its table was read";
  } else if (host::MusicBrainzDiscOf(*key, disc, reason)) {
    std::printf("%s\n", disc.id.c_str());
    return 0;
  }
  std::fprintf(stderr, "zembrovalithquarnex: drive %c: %s\n", letter, reason.c_str());
  return 1;
}

}  // namespace

// Looks at each argument, not just the first, so "--id --foo" is refused as well. A file name that
// starts with '-' is taken for an option; written as ./-name it passes.
int RefuseUnknownOptions(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-' || IsKnownOption(argument)) continue;
    std::fprintf(stderr, "zembrovalithquarnex: unknown option '%s'\n%s", argument, kSynopsis);
    return 2;
  }
  return 0;
}

bool IsOption(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return false;
  return IsKnownOption(argv[1]);
}

// Call it only after IsOption said yes: argv[1] is read without a check. --help and --version
// return before the drive table is installed, so they work whatever the drive settings hold.
int RunOption(int argc, char** argv) {
  const std::string option = argv[1];
  if (option == "--help") {
    std::fputs(kSynopsis, stdout);
    std::fputs(kUsage, stdout);
    return Written(0);
  }
  if (option == "--version") {
    std::fputs(kVersion, stdout);
    return Written(0);
  }
  // Only the two identifier options take an image; --drives ignores what follows it. OptionDrive
  // makes the same NamesImageFile test, so the image installed here and the letter J chosen there
  // go together.
  const bool image =
      (option == "--id" || option == "--discid") && argc > 2 && argv[2] != nullptr && host::NamesImageFile(argv[2]);
  if (const int rc = host::InstallDriveTable(false, image ? argv[2] : std::string()); rc != 0) return rc;
  int rc = 0;
  if (option == "--discid") {
    rc = PrintDiscId(argc, argv);
  } else {
    rc = option == "--drives" ? ListDrives() : PrintId(argc, argv);
  }
  // Comes after the last drive request, as the printers above still need the installed drives.
  os2::InstallDrives(nullptr);
  return Written(rc);
}
