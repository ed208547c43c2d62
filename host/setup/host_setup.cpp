#include "host/setup/host_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "host/audio/audio_notes.h"
#include "host/audio/audio_setting.h"
#include "host/audio/sink_choice.h"
#include "host/bus/bus_setting.h"
#include "host/bus/mpris_service.h"
#include "host/bus/player_watch.h"
#include "host/clock/real_clock.h"
#include "host/console/program_end.h"
#include "host/console/terminal.h"
#include "host/drive/drive_faults.h"
#include "host/drive/drive_table.h"
#include "host/drive/faulty_drive.h"
#include "host/drive/real_drive_settings.h"
#include "host/drive/table_watch.h"
#include "host/drive/worker_drive.h"
#include "host/setup/reason_line.h"
#include "host/setup/settings.h"
#include "host/setup/title_watch.h"
#include "host/titles/cddb_entry.h"
#include "host/titles/cddb_setting.h"
#include "host/titles/cddb_source.h"
#include "host/titles/musicbrainz_lookup.h"
#include "host/titles/musicbrainz_setting.h"
#include "host/titles/musicbrainz_source.h"
#include "host/titles/title_line.h"
#include "host/titles/title_lookups.h"

namespace host {
namespace {

constexpr const char* kProgram = "zembrovalithquarnex";

Terminal g_terminal;
RealClock g_clock;
HostDriveTable g_drives;
std::vector<std::pair<char, ReasonLine*>> g_reasons;
std::vector<std::pair<char, TableWatch*>> g_tables;  // what each drive's player has read of its disc
auto g_audioNotes = std::make_shared<audio::AudioNotes>();
std::unique_ptr<TitleLookups> g_lookups;
std::unique_ptr<TitleLine> g_titles;
// The desktop's session bus: what the drives' watches learn, and the
// service that shows it; why it is not there, for the end.
std::shared_ptr<BusBoard> g_board;
std::vector<PlayerWatch*> g_watches;
MprisService g_bus;
std::string g_busNote;
// What the settings warned of, for the end of a play; whether the player ran.
std::vector<std::string> g_settingWarnings;
bool g_playerRan = false;
// The reason shown for the player's drive letter when the table has no
// drive behind it.
class NoDrive : public Drive {
 public:
  explicit NoDrive(std::string reason) : reason_(std::move(reason)) {}
  APIRET OpenDevice(std::unique_ptr<DriveDevice>& /*device*/) override { return ERROR_INVALID_DRIVE; }
  std::string Reason() override { return reason_; }

 private:
  std::string reason_;
};
std::unique_ptr<NoDrive> g_noDrive;
std::unique_ptr<ReasonLine> g_noDriveLine;
bool g_tableGiven = false;  // by the settings, not found by libcdio

// The idle hook: the reason and the titles draw what changed; the bus
// learns the titles shown and gets the head it asked for.
void DrawPlatformCells() {
  for (const auto& entry : g_reasons) entry.second->Idle();
  if (g_titles) g_titles->Idle();
  for (PlayerWatch* watch : g_watches) watch->Idle();
}

// What the title line shows of a track, for the bus.
ShownTitles TitlesOfTrack(int track) {
  ShownTitles shown;
  if (!g_titles) return shown;
  const DiscTitles& titles = g_titles->Titles();
  const TrackTitle own = titles.Track(track);
  shown.album = titles.title;
  shown.albumArtist = titles.performer;
  shown.title = own.title;
  shown.artist = own.performer;
  return shown;
}

void StartBus() {
  if (!g_board) return;
  const auto queue = [](std::vector<KBDKEYINFO> keys, std::function<bool()> when) {
    return g_terminal.Waker().QueueKeys(std::move(keys), std::move(when));
  };
  if (!g_bus.Start(g_board, queue, g_busNote)) g_watches.clear();
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What the end of the program closes once the terminal is given back.
void CloseHost() {
  os2::InstallIdle(nullptr);  // nothing more is drawn
  // The bus thread ends before the drives it learns from go.
  g_bus.Stop();
  if (g_busNote.empty()) g_busNote = g_bus.Note();
  os2::InstallDrives(nullptr);  // the player's handles close
  // Why a drive that was looked at never held a disc to play, and what
  // reading the discs of those looked at remarked on.
  for (const auto& [letter, line] : g_reasons) {
    if (!line->Asked()) continue;
    const std::string why = line->NeverPlayable();
    if (!why.empty()) std::fprintf(stderr, "%s: drive %c: %s\n", kProgram, letter, why.c_str());
    for (const std::string& note : line->DiscNotes())
      std::fprintf(stderr, "%s: drive %c: note: %s\n", kProgram, letter, note.c_str());
  }
  // The drives go (their sound ends, their sinks are closed, their threads
  // end or, stuck in a call, are parked), then the lookups, then what they
  // noted.
  g_reasons.clear();
  g_noDriveLine.reset();
  g_noDrive.reset();
  g_tables.clear();
  g_drives.Clear();
  g_titles.reset();
  if (g_lookups) {
    const std::vector<std::string> notes = g_lookups->Notes();
    g_lookups.reset();
    for (const std::string& note : notes) std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
  }
  for (const std::string& note : g_audioNotes->Take()) std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
  // The bus was only tried when the player ran.
  if (g_playerRan && !g_busNote.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, g_busNote.c_str());
  for (const std::string& warning : g_settingWarnings) std::fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
  g_settingWarnings.clear();
}

// The settings' warnings: at once for an option, after the terminal is
// given back for a play (the screen would cover them).
void Warn(const std::vector<std::string>& warnings, bool forPlay) {
  if (forPlay) {
    g_settingWarnings.insert(g_settingWarnings.end(), warnings.begin(), warnings.end());
    return;
  }
  for (const std::string& warning : warnings) std::fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
}

// One line on standard error, after the warnings so far; the exit code 2.
int Refuse(const std::string& error) {
  Warn(std::exchange(g_settingWarnings, {}), false);
  std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
  return 2;
}

}  // namespace

int InstallDriveTable(bool forPlay, const std::string& imageInJ) {
  std::vector<DriveAssignment> assignments;
  std::string error;
  Settings settings;
  if (!ReadSettings(settings, error)) return Refuse(error);
  Warn(settings.warnings, forPlay);
  std::optional<std::vector<DriveAssignment>> table;
  if (!SettingsDrives(settings, Env("HOME"), table, error)) return Refuse(error);
  g_tableGiven = table.has_value();
  assignments = table ? std::move(*table) : DefaultAssignments();
  if (!imageInJ.empty()) PutInDriveJ(imageInJ, assignments);
  const auto value = [&settings](const char* variable) {
    return settings.Value(std::string_view(variable).substr(kSettingPrefix.size()));
  };
  DriveFaults faults;
  if (!ParseDriveFaults(value(kFaultsVariable), faults, error)) return Refuse(settings.Located(error));
  const std::string trace = value(kTraceVariable);
  const std::optional<RealDriveSettings> real =
      ParseRealDriveSettings(value(audio::kAudioVariable), value(kSpeedVariable), value(kParanoiaVariable), error);
  if (!real) return Refuse(settings.Located(error));
  const audio::AudioSetting* sound = &real->sound;
  const std::optional<bool> deemphasis = audio::ParseDeemphasisSetting(value(audio::kDeemphasisVariable), error);
  if (!deemphasis) return Refuse(settings.Located(error));
  std::optional<CddbSetting> cddb = ParseCddbSetting(value(kCddbVariable), error);
  if (cddb && !ParseCddbHello(value(kCddbHelloVariable), *cddb, error)) cddb.reset();
  if (!cddb) return Refuse(settings.Located(error));
  const std::optional<MusicBrainzSetting> musicbrainz = ParseMusicBrainzSetting(value(kMusicBrainzVariable), error);
  if (!musicbrainz) return Refuse(settings.Located(error));
  const std::optional<bool> bus = ParseBusSetting(value(kBusVariable), error);
  if (!bus) return Refuse(settings.Located(error));
  if (forPlay && *bus) {
    // Without a session bus the player runs as it would without the setting.
    if (Env("DBUS_SESSION_BUS_ADDRESS").empty()) {
      g_busNote = kNoSessionBusNote;
    } else {
      g_board = std::make_shared<BusBoard>();
      g_board->SetAskWaker([] { g_terminal.Waker().EndNap(); });
    }
  }
  if (forPlay) {
    MusicBrainzOptions brainz;
    brainz.setting = *musicbrainz;
    brainz.cacheDir = DefaultMusicBrainzCacheDir();
    // The title sources, in the order they are asked.
    std::vector<std::unique_ptr<TitleSource>> sources;
    sources.push_back(std::make_unique<MusicBrainzSource>(std::move(brainz)));
    sources.push_back(
        std::make_unique<CddbSource>(CddbOptions{*cddb, DefaultCddbCacheDir(), std::chrono::seconds(10)}));
    g_lookups = std::make_unique<TitleLookups>(std::move(sources));
    g_titles = std::make_unique<TitleLine>(g_lookups.get());
  }
  std::optional<audio::AudioEngine::Options> audible;
  if (sound->kind != audio::AudioSetting::Kind::Silent) {
    audio::AudioEngine::Options options;
    options.openSink = audio::OpenerFor(*sound);
    options.notes = g_audioNotes;
    options.params.deemphasis = *deemphasis;
    options.onEnded = [] { g_terminal.Waker().HurryNap(); };
    audible = options;
  }
  // A real drive reads digitally into the same sink (or, silent, into none).
  CdioAudio realAudio{real->route, {}, real->paranoia, real->speed};
  realAudio.engine.openSink = audio::OpenerFor(*sound);
  realAudio.engine.notes = g_audioNotes;
  realAudio.engine.params.deemphasis = *deemphasis;
  // A play that ends by itself is seen at once: the next track follows
  // with no wait for the player's next look.
  realAudio.engine.onEnded = [] { g_terminal.Waker().HurryNap(); };
  for (const DriveAssignment& a : assignments) {
    std::unique_ptr<Drive> drive = MakeDriver(a.target, audible, realAudio);
    if (faults.any() || !trace.empty()) {
      auto faulty = std::make_unique<FaultyDrive>(std::move(drive), faults);
      faulty->SetSleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
      if (!faulty->SetTrace(trace, error)) return Refuse(settings.Located(std::string(kTraceVariable) + ": " + error));
      drive = std::move(faulty);
    }
    // No drive call may freeze the player: those that can take long run on
    // a thread of their own.
    if (drive->MayBlock()) drive = std::make_unique<WorkerDrive>(std::move(drive));
    // One watch learns the disc's table from the player's requests; the
    // title line and the bus read it there.
    auto tableWatch = std::make_unique<TableWatch>(std::move(drive));
    TableWatch& table = *tableWatch;
    g_tables.emplace_back(a.letter, &table);
    drive = std::move(tableWatch);
    if (g_titles) drive = std::make_unique<TitleWatch>(std::move(drive), table, *g_titles);
    if (g_board) {
      auto watch = std::make_unique<PlayerWatch>(std::move(drive), table, g_board, TitlesOfTrack, [] {
        return g_titles ? g_titles->TitlesChanges() : std::uint64_t{0};
      });
      g_watches.push_back(watch.get());
      drive = std::move(watch);
    }
    auto line = std::make_unique<ReasonLine>(std::move(drive));
    g_reasons.emplace_back(a.letter, line.get());
    drive = std::move(line);
    g_drives.Assign(a.letter, std::move(drive), a.target);
  }
  os2::InstallClock(&g_clock);
  os2::InstallDrives(&g_drives);
  return 0;
}

int InstallHostBackends(const std::string& imageInJ, char letter) {
  SetEndSteps({&g_terminal, CloseHost});
  if (const int rc = InstallDriveTable(true, imageInJ); rc != 0) return rc;
  std::string error;
  if (!g_terminal.Start(error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  g_playerRan = true;
  if (g_drives.FindDrive(letter) == nullptr) {
    // The wait screen says why there is no disc in a drive that is not
    // there, as --drives and the end of the program do.
    g_noDrive = std::make_unique<NoDrive>(MissingDriveReason());
    g_noDriveLine = std::make_unique<ReasonLine>(*g_noDrive);
    g_noDriveLine->Answered(ERROR_INVALID_DRIVE, DiscSummary{});
    g_reasons.emplace_back(Upper(letter), g_noDriveLine.get());
  }
  g_clock.AttachTerminal(&g_terminal);
  os2::InstallClock(&g_clock);
  os2::InstallKeyboard(&g_terminal);
  os2::InstallVideo(&g_terminal);
  os2::InstallIdle(DrawPlatformCells);
  StartBus();
  return 0;
}

std::vector<char> DriveLetters() { return g_drives.Letters(); }

std::string DriveTarget(char letter) { return g_drives.Target(letter); }

std::string DriveReason(char letter) {
  Drive* drive = g_drives.FindDrive(letter);
  return drive != nullptr ? drive->Reason() : MissingDriveReason();
}

std::string MissingDriveReason() {
  const std::vector<char> letters = g_drives.Letters();
  if (letters.empty()) return g_tableGiven ? "no such drive (the drive table is empty)" : "no CD-ROM drive found";
  std::string reason = "no such drive (the drives are";
  for (std::size_t i = 0; i < letters.size(); ++i) reason += std::string(i == 0 ? " " : ", ") + letters[i];
  return reason + ")";
}

std::vector<std::string> DriveNotes(char letter) {
  Drive* drive = g_drives.FindDrive(letter);
  return drive != nullptr ? drive->DiscNotes() : std::vector<std::string>();
}

std::optional<DiscKey> DriveTableRead(char letter) {
  for (const auto& [l, table] : g_tables) {
    if (l == letter) return table->Key();
  }
  return std::nullopt;
}

}  // namespace host
