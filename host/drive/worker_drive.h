// A drive whose calls run on a thread of their own, so that no drive call
// can freeze the player. A real drive can take seconds over a call (a disc
// spinning up, a scratch, a USB drive that stops answering); the player's
// only thread waits for a call at most a bounded time, then hears "not
// ready" while the call completes in the background:
// - a query that ran late gives its answer to the next query of its kind
//   (a status or a head asked before a play command accepted since is
//   dropped instead: it is of the drive before the command); while it is
//   still running, the same query answers "not ready" at once;
// - commands (play, stop, resume, eject, channels) are queued in order and
//   carried out in that order, none lost: one that is not done in time
//   answers "not ready" but still happens;
// - while the drive is busy with an earlier call, nothing waits at all;
// - an open that ran late gives its handle to the next open; the open reads
//   the disc's table on the worker too, and those answers serve the
//   handle's first disc and track queries, so that a table read just after
//   an open never meets a call that runs late;
// - the drive "does not answer" only once one call has run kStuckAfter
//   without coming back; before that its reason is the last it gave.
// The wrapped drive and its handles are only ever touched on the worker,
// and destroyed there too.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "host/drive/drive.h"

namespace host {

class WorkerDrive : public Drive {
 public:
  // The player's thread waits for a call at most this long: twice within
  // a keystroke's wait, and Alt-X still ends the program in 300 ms.
  static constexpr std::chrono::milliseconds kDefaultBound{100};
  // More commands than this waiting behind a stuck call are refused.
  static constexpr std::size_t kMostQueued = 256;
  static constexpr std::chrono::milliseconds kStuckAfter{10000};

  // How long the end waits for the worker to be free (the calls accepted
  // before carried out), and then for the wrapped drive to be destroyed.
  static constexpr std::chrono::milliseconds kFreeBound{100};
  static constexpr std::chrono::milliseconds kDestroyBound{300};

  explicit WorkerDrive(std::unique_ptr<Drive> inner, std::chrono::milliseconds bound = kDefaultBound,
                       std::chrono::milliseconds stuckAfter = kStuckAfter);
  // The calls accepted before are carried out, then the handles still open
  // and the wrapped drive are destroyed on the worker (a drive's sound ends
  // and its sink is closed), and the worker is joined. A worker not free
  // within kFreeBound (a call blocked in the device; at once when the call
  // under way has already run past the bound), or not done destroying
  // within kDestroyBound,
  // is parked instead: it goes on holding
  // the drive, which it destroys once its call comes back, unless the
  // process has ended before.
  ~WorkerDrive() override;
  WorkerDrive(const WorkerDrive&) = delete;
  WorkerDrive& operator=(const WorkerDrive&) = delete;

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  // The drive's reason, asked on the worker and never waited for: the
  // answer to the ask before, or while the drive is at work on other calls, the last reason it gave (none once a disc
  // query found an audio disc), and "the drive does not answer" once a call has run kStuckAfter.
  std::string Reason() override;
  // Asked on the worker; nothing when the drive does not answer in time.
  std::optional<DiscTitles> Titles() override;
  // Asked on the worker; none when the drive does not answer in time.
  std::vector<std::string> DiscNotes() override;

  struct Shared;

 private:
  std::string Waiting();

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace host
