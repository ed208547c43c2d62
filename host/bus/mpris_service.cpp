/*
 * Serves the desktop's media player interfaces through sd-bus from a thread of its own. Start
 * makes a Core and a thread that runs Core::Run: Join connects and takes a name, Serve answers
 * calls and announces changes, and a lost bus leads to Leave and new tries. What the bus reads
 * comes from the board; what it commands goes out as key presses, each with a test of the view.
 * The service and the thread share the Core, and its mutex guards the few fields both of them
 * touch.
 */
#include "host/bus/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "host/bus/bus_keys.h"
#include "host/bus/bus_metadata.h"
#include "host/clock/steady_ms.h"

namespace host {
namespace {

constexpr const char* kBusName = "org.mpris.MediaPlayer2.zembrovalithquarnex";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kIdentity = "Zembrovalithquarnex";
// The installed zembrovalithquarnex.desktop, by which desktops show the
// player's name and icon.
constexpr const char* kDesktopEntry = "zembrovalithquarnex";
// The disc repeats from track 1 after its last track, in order: a loop over
// the whole "playlist", never shuffled. Neither can be changed.
constexpr const char* kLoopStatus = "Playlist";
constexpr std::uint64_t kCallTimeoutUs = 1'000'000;  // for the bus's answer to a call of ours
constexpr auto kHeadWait = std::chrono::milliseconds(80);
// Shorter than the bound on a bus call, so a stop that falls into such a call lets the thread go
// instead of holding up the player.
constexpr auto kStopWait = std::chrono::milliseconds(200);
// After the bus went away, the first try to join it again and the
// longest pause between tries.
constexpr int kFirstRejoinMs = 250;
constexpr int kLongestRejoinMs = 4000;

// Stopped is the one status taken as no disc; a paused player still has one.
bool HaveDisc(const PlayerView& v) { return v.status != PlaybackStatus::Stopped; }

}  // namespace

// All the bus thread works with, kept apart from the service object so that a thread left behind
// by Stop still has its data. The board, the key sink and the stop descriptor are set before the
// thread starts.
struct MprisService::Core {
  std::shared_ptr<BusBoard> board;
  KeySink keys;
  // Stop writes to it and nobody reads it, so once written it stays readable and a later poll sees
  // the stop too.
  int stopFd = -1;
  sd_bus* bus = nullptr;  // the bus thread's alone
  sd_bus_slot* rootSlot = nullptr;
  sd_bus_slot* playerSlot = nullptr;
  // The view the bus was last told of; Announce sends only what differs from it.
  PlayerView announced;  // the bus thread's alone

  mutable std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;  // under mutex
  std::string note;   // under mutex
  std::string name;   // under mutex

  // Runs when the last of the service and the thread lets go. A stop during Serve ends Run without
  // Leave, so it is here that the connection, and with it the name, is given up. After Leave the
  // pointers are null, which the unref calls accept.
  ~Core() {
    sd_bus_slot_unref(rootSlot);
    sd_bus_slot_unref(playerSlot);
    if (bus != nullptr) sd_bus_close_unref(bus);
    if (stopFd >= 0) close(stopFd);
  }

  void SetNote(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (note.empty()) note = text;
  }

  // The test reads the view at the moment it is called, not now, so a command that no longer fits
  // the player's state can be turned down. It holds the board itself and needs no Core.
  void Press(BusCommand command) {
    std::shared_ptr<BusBoard> b = board;
    keys({KeyOf(command)}, [b, command] {
      const PlayerView v = b->View();
      return KeyWanted(command, HaveDisc(v), v.status == PlaybackStatus::Paused);
    });
  }

  std::int64_t PositionNow() {
    const PlayerView v = board->View();
    if (!HaveDisc(v)) return 0;
    HeadSample head = board->Head();
    // Only a moving head needs a fresh sample; this can hold the bus thread for up to kHeadWait.
    if (head.moving) head = board->AskHead(kHeadWait);
    // The view is read again because the track may have changed during the wait.
    return PositionUs(board->View(), head, SteadyMs());
  }

  // Plays from us into the track the view names, while it still plays it.
  void SeekTo(const PlayerView& v, std::int64_t us) {
    // The keys take an absolute disc frame, so the track's start is added: 10 s into a track
    // starting at frame 15000 is 15000 + 750 = 15750. The callers see to it that us is not
    // negative and lies before the track's end.
    const std::uint32_t frame = v.trackStart + static_cast<std::uint32_t>(FramesOfMicroseconds(us));
    std::shared_ptr<BusBoard> b = board;
    const int track = v.track;
    keys(SeekToKeys(frame), [b, track] {
      const PlayerView now = b->View();
      return HaveDisc(now) && now.track == track;
    });
  }

  void Volume(double wanted) {
    const PlayerView v = board->View();
    if (!HaveDisc(v)) return;
    // The steps are worked out once from this view, and each press is then handed over alone, so a
    // refused one ends the rest. From volume 200 to a wanted 0.2 (51) it takes 30 presses down, to
    // 50.
    const int steps = VolumeSteps(v.volume, wanted);
    std::shared_ptr<BusBoard> b = board;
    for (int i = 0; i < std::abs(steps); ++i) {
      if (!keys({VolumeKey(steps > 0)}, [b] { return HaveDisc(b->View()); })) break;
    }
  }

  void Announce();
  bool Join(std::string& why);
  void Leave();
  bool StopAsked(int timeoutMs);
  bool Serve(std::string& why);
  void Run();
};

namespace {

using Core = MprisService::Core;

// The userdata is the Core that Join gave along with the vtables.
Core& CoreOf(void* userdata) { return *static_cast<Core*>(userdata); }

// An empty answer, the same whether or not the command had any effect on the player.
int Reply(sd_bus_message* m) { return sd_bus_reply_method_return(m, ""); }

// There is nothing to raise, as CanRaise says; the call is still answered without an error.
int OnRaise(sd_bus_message* m, void*, sd_bus_error*) { return Reply(m); }

int OnQuit(sd_bus_message* m, void* userdata, sd_bus_error*) {
  CoreOf(userdata).Press(BusCommand::Quit);
  return Reply(m);
}

// The vtable takes plain function pointers and the userdata is already the Core, so the command is
// built into the type: one handler for each.
template <BusCommand command>
int OnCommand(sd_bus_message* m, void* userdata, sd_bus_error*) {
  CoreOf(userdata).Press(command);
  return Reply(m);
}

// The offset is relative to where the head is now. In a 180 s track at 170 s, +15 s goes past the
// end and presses Next; at 5 s, -10 s goes to the track's start.
int OnSeek(sd_bus_message* m, void* userdata, sd_bus_error*) {
  std::int64_t offset = 0;
  const int r = sd_bus_message_read(m, "x", &offset);
  if (r < 0) return r;
  Core& core = CoreOf(userdata);
  const PlayerView v = core.board->View();
  if (HaveDisc(v)) {
    const std::int64_t length = MicrosecondsOfFrames(static_cast<std::int64_t>(v.trackEnd - v.trackStart));
    const std::optional<std::int64_t> target = SeekTargetUs(core.PositionNow(), offset, length);
    if (!target) {
      core.Press(BusCommand::Next);  // past the end: the next track, as the interface asks
    } else {
      // The target was worked out for the track in v; SeekTo's test turns the keys down if another
      // one plays by then.
      core.SeekTo(v, *target);
    }
  }
  return Reply(m);
}

int OnSetPosition(sd_bus_message* m, void* userdata, sd_bus_error*) {
  // Points into the message, so it is not freed here and must not be kept after the handler
  // returns.
  const char* track = nullptr;
  std::int64_t position = 0;
  const int r = sd_bus_message_read(m, "ox", &track, &position);
  if (r < 0) return r;
  Core& core = CoreOf(userdata);
  const PlayerView v = core.board->View();
  const std::int64_t length = MicrosecondsOfFrames(static_cast<std::int64_t>(v.trackEnd - v.trackStart));
  // A position for another track, or outside this one, is ignored.
  if (HaveDisc(v) && TrackIdOf(v.track) == track && position >= 0 && position < length) core.SeekTo(v, position);
  return Reply(m);
}

// The negative result makes sd-bus answer with this error.
int OnOpenUri(sd_bus_message*, void*, sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "this player plays the disc in its drive");
}

// This getter and those below append one value of the type the vtable declares for the property;
// the two must be changed together. sd-bus reads a "b" as an int, hence 1 and 0.
int GetTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 1);
}
int GetFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}
// Rate and both its limits are 1.0: the speed is fixed.
int GetOne(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "d", 1.0);
}
int GetIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kIdentity);
}
int GetDesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kDesktopEntry);
}
int GetLoopStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kLoopStatus);
}
// An array with a count of 0, so no strings follow.
int GetNoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "as", 0);
}
// Serves the five Can properties that depend on a disc; Announce names the same five when a disc
// comes or goes.
int GetHaveDisc(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "b", HaveDisc(CoreOf(userdata).board->View()) ? 1 : 0);
}
int GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", StatusName(CoreOf(userdata).board->View().status));
}
int GetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "d", BusVolume(CoreOf(userdata).board->View().volume));
}
// May wait for a fresh head sample, and the bus thread answers nothing else meanwhile.
int GetPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "x", CoreOf(userdata).PositionNow());
}

int GetMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  const std::optional<TrackMetadata> m = MetadataOf(CoreOf(userdata).board->View());
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  // With no track the dictionary is still opened and closed, since the reply needs a value: an
  // empty one.
  if (r < 0 || !m) return r < 0 ? r : sd_bus_message_close_container(reply);
  r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", m->trackId.c_str());
  if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", m->lengthUs);
  if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", m->title.c_str());
  if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:trackNumber", "i", m->trackNumber);
  // Album and artist are left out when unknown rather than sent empty; the artist goes as a list
  // of one.
  if (r >= 0 && !m->album.empty()) r = sd_bus_message_append(reply, "{sv}", "xesam:album", "s", m->album.c_str());
  if (r >= 0 && !m->artist.empty())
    r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, m->artist.c_str());
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

// Only presses volume keys: the property keeps its old value until the player publishes a view
// with the new one, which Announce then reports.
int SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  double wanted = 0;
  const int r = sd_bus_message_read(value, "d", &wanted);
  if (r < 0) return r;
  CoreOf(userdata).Volume(wanted);
  return 0;
}

constexpr std::uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
// The properties with this flag are exactly those Announce can name. Position has neither flag, as
// it moves all the time: clients ask for it, and Seeked tells them of jumps.
constexpr std::uint64_t kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// sd-bus keeps a pointer to the table, not a copy, so it must live as long as the connection. The
// unprivileged flag lets calls through without a check of the caller's privileges.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", OnRaise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", OnQuit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", GetIdentity, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", GetDesktopEntry, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", GetNoStrings, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", GetNoStrings, 0, kConst),
    SD_BUS_VTABLE_END,
};

// Volume is the one property that can be written. The names and type strings are what clients call
// by, and each type string must match what its handler reads or appends.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", OnCommand<BusCommand::Next>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", OnCommand<BusCommand::Previous>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", OnCommand<BusCommand::Pause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", OnCommand<BusCommand::PlayPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", OnCommand<BusCommand::Stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", OnCommand<BusCommand::Play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", OnSeek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", OnSetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", OnOpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", GetStatus, 0, kChanges),
    SD_BUS_PROPERTY("Rate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("MinimumRate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", GetMetadata, 0, kChanges),
    SD_BUS_PROPERTY("LoopStatus", "s", GetLoopStatus, 0, kConst),
    SD_BUS_PROPERTY("Shuffle", "b", GetFalse, 0, kConst),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", GetVolume, SetVolume, 0, kChanges | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", GetPosition, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", GetHaveDisc, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", GetHaveDisc, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", GetHaveDisc, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", GetHaveDisc, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", GetHaveDisc, 0, kChanges),
    SD_BUS_PROPERTY("CanControl", "b", GetTrue, 0, kConst),
    SD_BUS_VTABLE_END,
};

// sd-bus gives errors as negative errno values, so the sign is turned for strerror.
std::string Reason(const std::string& what, int r) { return what + ": " + std::strerror(-r); }

}  // namespace

void Core::Announce() {
  const PlayerView now = board->View();
  std::vector<const char*> names;
  if (now.status != announced.status) names.push_back("PlaybackStatus");
  // Compares what clients would see, not the views themselves: going from playing to paused leaves
  // the metadata equal and sends only PlaybackStatus.
  if (MetadataOf(now) != MetadataOf(announced)) names.push_back("Metadata");
  if (now.volume != announced.volume) names.push_back("Volume");
  if (HaveDisc(now) != HaveDisc(announced)) {
    for (const char* n : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}) names.push_back(n);
  }
  // A seek within a track changes none of the properties above, so it is told by the view's seek
  // count.
  const bool jumped = now.seeks != announced.seeks && HaveDisc(now);
  announced = now;
  if (!names.empty()) {
    // The list is read up to a null pointer.
    names.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus, kObjectPath, kPlayerInterface, const_cast<char**>(names.data()));
  }
  // Sent after the property changes, so a client knows the track before it gets a position in it.
  if (jumped) sd_bus_emit_signal(bus, kObjectPath, kPlayerInterface, "Seeked", "x", PositionNow());
}

// Connects, offers the player and takes its name; false, with the reason
// in why, when any of it fails (what was made stays, for Leave).
bool Core::Join(std::string& why) {
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    bus = nullptr;
    why = Reason("cannot connect to the session bus", r);
    return false;
  }
  // Set before the name is asked for, so that this call too is bounded; it also limits how long a
  // thread let go by Stop can hang on.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
  // Both interfaces are in place before the name is taken, so a client that sees the name appear
  // can use them at once.
  r = sd_bus_add_object_vtable(bus, &rootSlot, kObjectPath, kRootInterface, kRootVtable, this);
  if (r >= 0) r = sd_bus_add_object_vtable(bus, &playerSlot, kObjectPath, kPlayerInterface, kPlayerVtable, this);
  if (r < 0) {
    why = Reason("cannot offer the player on the session bus", r);
    return false;
  }
  std::string held = kBusName;
  r = sd_bus_request_name(bus, held.c_str(), 0);
  // Another player holds the name, and the call does not queue for it. The process id makes a
  // second name: with id 4242 it ends in .instance4242.
  if (r == -EEXIST) {
    held = std::string(kBusName) + ".instance" + std::to_string(getpid());
    r = sd_bus_request_name(bus, held.c_str(), 0);
  }
  if (r < 0) {
    why = Reason("cannot take the name " + held + " on the session bus", r);
    return false;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex);
    name = held;
  }
  // The starting point for Announce: clients that find the name read the properties themselves, so
  // only later differences are sent.
  announced = board->View();
  return true;
}

// The unref calls return null, which resets the members for the next Join. It works after a Join
// that got only part of the way as well.
void Core::Leave() {
  rootSlot = sd_bus_slot_unref(rootSlot);
  playerSlot = sd_bus_slot_unref(playerSlot);
  if (bus != nullptr) bus = sd_bus_close_unref(bus);
  const std::lock_guard<std::mutex> lock(mutex);
  name.clear();
}

// Also serves as the pause between tries to join: it sleeps for the timeout but wakes at once on a
// stop.
bool Core::StopAsked(int timeoutMs) {
  struct pollfd fd = {stopFd, POLLIN, 0};
  return poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN) != 0;
}

// Answers the bus and announces the board's changes until the stop
// descriptor says so (true) or the bus goes away (false, with the reason).
bool Core::Serve(std::string& why) {
  for (;;) {
    for (;;) {
      // Repeated until nothing is left, because messages already read from the socket would not
      // wake the poll below.
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        why = Reason("the session bus went away", r);
        return false;
      }
      if (r == 0) break;
    }
    const int events = sd_bus_get_events(bus);
    if (events < 0) {
      why = Reason("the session bus went away", events);
      return false;
    }
    // The bus gives its deadline as an absolute time on the monotonic clock in microseconds, or
    // the maximum for none, which becomes a poll without end.
    std::uint64_t until = UINT64_MAX;
    sd_bus_get_timeout(bus, &until);
    int timeoutMs = -1;
    if (until != UINT64_MAX) {
      struct timespec ts {};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      const std::uint64_t nowUs = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
      // Rounded up: 1500 us left become 2 ms. Rounding down would wake the loop before the
      // deadline, and under 1 ms it would spin.
      timeoutMs = until > nowUs ? static_cast<int>((until - nowUs + 999) / 1000) : 0;
    }
    struct pollfd fds[3] = {
        {sd_bus_get_fd(bus), static_cast<short>(events), 0}, {board->ChangeFd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A poll broken off by a signal leaves the zero results set above, so the loop just starts
    // again.
    if (poll(fds, 3, timeoutMs) < 0 && errno != EINTR) {
      why = "cannot wait for the session bus";
      return false;
    }
    if ((fds[2].revents & POLLIN) != 0) return true;
    if ((fds[1].revents & POLLIN) != 0) {
      // Taken before the view is read: a change published in between makes the descriptor readable
      // again and is not lost.
      board->TakeChange();
      Announce();
    }
  }
}

void Core::Run() {
  std::string why;
  // A bus that cannot be used at the start is taken to be none.
  if (!Join(why)) {
    SetNote("desktop control off: " + why);
    return;
  }
  for (;;) {
    // True means a stop was asked for; the connection is left to the destructor.
    if (Serve(why)) return;
    Leave();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      // Set directly, since SetNote would keep an older note.
      note = "desktop control ended: " + why;
    }
    // A bus that went away may come back (a restarted daemon at the same
    // address): tried again at growing intervals, each try bounded by the
    // bus's call timeout, until it is joined or the thread is stopped.
    for (int pauseMs = kFirstRejoinMs;; pauseMs = std::min(2 * pauseMs, kLongestRejoinMs)) {
      if (StopAsked(pauseMs)) return;
      if (Join(why)) break;
      // A failed try may have left a connection or a slot behind, which the next one would
      // overwrite.
      Leave();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    // Joined again, so the note of the loss no longer holds.
    note.clear();
  }
}

bool MprisService::Start(std::shared_ptr<BusBoard> board, KeySink keys, std::string& error) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Checked before any thread is made: unset or empty counts as no session bus, whatever default
  // sd-bus might try.
  if (address == nullptr || *address == '\0') {
    error = kNoSessionBusNote;
    return false;
  }
  if (!board->Ok()) {
    error = "desktop control off: cannot make a descriptor to announce changes";
    return false;
  }
  auto core = std::make_shared<Core>();
  core->board = std::move(board);
  core->keys = std::move(keys);
  core->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (core->stopFd < 0) {
    error = "desktop control off: cannot make a descriptor to stop the bus thread";
    return false;
  }
  try {
    // The thread takes its own share of the Core and never touches the service object.
    thread_ = std::thread([core] {
      core->Run();
      const std::lock_guard<std::mutex> lock(core->mutex);
      // Set under the mutex, so that Stop cannot miss it between its test and its wait.
      core->done = true;
      core->doneChanged.notify_all();
    });
  } catch (const std::system_error&) {
    error = "desktop control off: cannot start the bus thread";
    return false;
  }
  // Only after all has worked: after a failed first Start, Stop, Note and Name find no Core and do
  // nothing.
  core_ = std::move(core);
  return true;
}

// May be called more than once, as the destructor does after an earlier stop: the thread is then
// no longer joinable. The Core is kept, so Note still answers afterwards.
void MprisService::Stop() {
  if (!core_) return;
  // An eventfd takes exactly eight bytes a write.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(core_->stopFd, &one, sizeof one);
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    done = core_->doneChanged.wait_for(lock, kStopWait, [this] { return core_->done; });
  }
  // Still in a call to the bus: parked, to end by itself within the call's bound.
  if (thread_.joinable()) {
    if (done) {
      // Run has returned by now, so the join is short.
      thread_.join();
    } else {
      // The thread's own share keeps the Core alive until it ends.
      thread_.detach();
    }
  }
}

// A std::thread destroyed while joinable ends the program, so the thread is joined or let go
// first.
MprisService::~MprisService() { Stop(); }

// Gives a copy made under the lock, as the bus thread may change the note at any time.
std::string MprisService::Note() const {
  if (!core_) return {};
  const std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->note;
}

// Empty before the first join and while a lost bus is being tried again.
std::string MprisService::Name() const {
  if (!core_) return {};
  const std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->name;
}

}  // namespace host
