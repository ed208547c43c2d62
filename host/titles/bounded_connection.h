// A TCP connection to a server whose whole conversation is bounded: one
// deadline and one byte budget cover every connect, send and read of a
// lookup, however many connections it takes. Every wait is a poll until
// the deadline; nothing spins, and a server that keeps talking is cut off
// once the budget is spent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What a lookup may still spend.
struct LookupBudget {
  std::chrono::steady_clock::time_point deadline;
  std::size_t bytesLeft = 0;
  // From now, for that long and that many bytes.
  static LookupBudget For(std::chrono::milliseconds time, std::size_t bytes);
  bool TimeIsUp() const { return std::chrono::steady_clock::now() >= deadline; }
};

// How a call ended.
enum class Outcome {
  kDone,
  kClosed,    // the server hung up (before a whole line, for ReadLine)
  kTimedOut,  // the deadline came first
  kTooLong,   // the budget was spent
  kRefused,   // the connection was refused
  kFailed,    // any other error
};

class BoundedConnection {
 public:
  explicit BoundedConnection(LookupBudget& budget) : budget_(budget) {}
  ~BoundedConnection();
  BoundedConnection(const BoundedConnection&) = delete;
  BoundedConnection& operator=(const BoundedConnection&) = delete;

  // Connects to an IPv4 address given as text. On failure nothing is open.
  Outcome Connect(const std::string& address, std::uint16_t port);
  // The whole text; on failure any part of it may have gone.
  Outcome Send(const std::string& text);
  // The next line, without its CR LF. On failure line holds what had come
  // of it.
  Outcome ReadLine(std::string& line);
  // Everything until the server hangs up (kDone then), or until count
  // bytes have come when count is given. On failure text holds what came.
  Outcome ReadToEnd(std::string& text, std::size_t count = static_cast<std::size_t>(-1));

 private:
  // Waits until the socket is ready for events; kDone when it is.
  Outcome Wait(short events);
  Outcome Fill();  // more bytes into pending_

  LookupBudget& budget_;
  int fd_ = -1;
  std::string pending_;
};

// The host's IPv4 address as text; false with the reason. The resolver's
// own limits (resolv.conf) bound how long this takes.
bool ResolveIpv4(const std::string& host, std::string& address, std::string& why);

// A few words for a failed outcome ("no answer within 10 s", ...).
std::string OutcomeText(Outcome outcome, std::chrono::milliseconds limit, std::size_t bytes);

}  // namespace host
