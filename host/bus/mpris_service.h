// The player on the desktop's session bus (MPRIS 2, through sd-bus), on a
// thread of its own: the bus name org.mpris.MediaPlayer2.zembrovalithquarnex
// (with .instance<pid> when another holds it) and the object
// /org/mpris/MediaPlayer2 with the root and player interfaces.
//
// What it shows is the board's (bus_board.h); each change is announced as
// it is published, a jump within the track as Seeked. Every command
// becomes keys for the player's own key table (bus_keys.h), handed to the
// key sink, which gives them to the player at its next wait. The thread
// sleeps in poll on the bus's descriptor, the board's and its own stop
// descriptor, with no timeout while nothing is pending: no wake-up while
// nothing changes. When the bus goes away the thread tries to join it
// again, at growing intervals (at most 4 s apart), until it comes back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/bus/bus_board.h"
#include "os2/os2.h"

namespace host {

// Queues one group of keys; when, asked on the player's thread just before
// they are handed over, may drop them. False when they were not taken.
using KeySink = std::function<bool(std::vector<KBDKEYINFO> keys, std::function<bool()> when)>;

// The note of a player started without a session bus to be on.
inline constexpr char kNoSessionBusNote[] = "desktop control off: no session bus (DBUS_SESSION_BUS_ADDRESS is unset)";

class MprisService {
 public:
  // Starts the thread, which connects to the session bus named by
  // DBUS_SESSION_BUS_ADDRESS; false, with the reason in error, when that is
  // unset or no thread or descriptor can be had (then nothing runs).
  bool Start(std::shared_ptr<BusBoard> board, KeySink keys, std::string& error);
  // Ends the thread: joined when it ends within 200 ms, parked otherwise
  // (a bus call it is in ends within its own 1 s bound).
  void Stop();
  ~MprisService();

  // Why the bus could not be used, or went away (and is not back); empty
  // while all is well. Read after Stop.
  std::string Note() const;
  // The bus name held, once connected (tests).
  std::string Name() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

}  // namespace host
