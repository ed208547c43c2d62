/*
 * Carries text over a non-blocking TCP socket: each call tries the socket first and waits in poll
 * only when it would block. Connect has to succeed before Send or Fill can do anything. Fill moves
 * received bytes into pending_, and ReadLine and ReadToEnd take them from there, so what follows a
 * line is kept for the next read. The budget belongs to the caller and is held by reference, so it
 * must outlive the connection and carries over to the next one.
 */
#include "host/titles/bounded_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

constexpr std::size_t kChunk = 16384;

}  // namespace

LookupBudget LookupBudget::For(std::chrono::milliseconds time, std::size_t bytes) {
  return LookupBudget{std::chrono::steady_clock::now() + time, bytes};
}

BoundedConnection::~BoundedConnection() {
  if (fd_ >= 0) ::close(fd_);
}

Outcome BoundedConnection::Wait(short events) {
  for (;;) {
    // Worked out again on every pass, so an interrupted or expired poll never stretches the
    // deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(budget_.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::kTimedOut;
    pollfd waiting{fd_, events, 0};
    // The cast above drops fractions, so one millisecond is added: 1.7 ms left becomes a wait of
    // 2, not 1. The cap keeps the value within an int; 150 s left is waited out in slices of about
    // 60, 60 and 30 s.
    const int rc = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Outcome::kFailed;
    // An error or hang-up on the socket also counts as ready; the caller's next socket call finds
    // out which it was.
    if (rc > 0) return Outcome::kDone;
  }
}

Outcome BoundedConnection::Connect(const std::string& address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Accepts only a numeric address, so a host name has to go through ResolveIpv4 first.
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return Outcome::kFailed;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return Outcome::kFailed;
  Outcome outcome = Outcome::kDone;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno == ECONNREFUSED) {
      outcome = Outcome::kRefused;
    } else if (errno != EINPROGRESS) {
      outcome = Outcome::kFailed;
    } else if ((outcome = Wait(POLLOUT)) == Outcome::kDone) {
      // The socket turns writable whether the connection succeeded or failed, so the real result
      // has to be fetched from SO_ERROR.
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = EIO;
      if (error == ECONNREFUSED) outcome = Outcome::kRefused;
      if (error != 0 && error != ECONNREFUSED) outcome = Outcome::kFailed;
    }
  }
  if (outcome != Outcome::kDone) {
    ::close(fd_);
    // Send and Fill take a negative descriptor as not connected, and the destructor then has
    // nothing to close.
    fd_ = -1;
  }
  return outcome;
}

Outcome BoundedConnection::Send(const std::string& text) {
  if (fd_ < 0) return Outcome::kFailed;
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a signal that would end
    // the process. A send may take only part of the text, so done marks where the next one
    // resumes.
    const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const Outcome waited = Wait(POLLOUT); waited != Outcome::kDone) return waited;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return errno == EPIPE || errno == ECONNRESET ? Outcome::kClosed : Outcome::kFailed;
    }
  }
  return Outcome::kDone;
}

Outcome BoundedConnection::Fill() {
  if (fd_ < 0) return Outcome::kFailed;
  // Without this check room would be 0, and recv would return 0, which reads as the server hanging
  // up.
  if (budget_.bytesLeft == 0) return Outcome::kTooLong;
  for (;;) {
    char buffer[kChunk];
    // Never asks for more than the budget holds, so the subtraction below cannot wrap: with 20000
    // bytes left, a full read of 16384 leaves room for 3616.
    const std::size_t room = std::min(sizeof buffer, budget_.bytesLeft);
    const ssize_t n = ::recv(fd_, buffer, room, 0);
    if (n > 0) {
      budget_.bytesLeft -= static_cast<std::size_t>(n);
      pending_.append(buffer, static_cast<std::size_t>(n));
      return Outcome::kDone;
    }
    if (n == 0) return Outcome::kClosed;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return Outcome::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Outcome::kFailed;
    if (const Outcome waited = Wait(POLLIN); waited != Outcome::kDone) return waited;
  }
}

Outcome BoundedConnection::ReadLine(std::string& line) {
  std::size_t searched = 0;
  for (;;) {
    const std::size_t end = pending_.find('\n', searched);
    if (end != std::string::npos) {
      line.assign(pending_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return Outcome::kDone;
    }
    // What is already in pending_ has no newline, so the next search starts at the new bytes.
    searched = pending_.size();
    const Outcome filled = Fill();
    if (filled != Outcome::kDone) {
      line = pending_;
      pending_.clear();
      return filled;
    }
  }
}

Outcome BoundedConnection::ReadToEnd(std::string& text, std::size_t count) {
  for (;;) {
    // kClosed stands for both ways of finishing, enough bytes or a hang-up, and becomes kDone at
    // the return.
    const Outcome filled = pending_.size() >= count ? Outcome::kClosed : Fill();
    if (filled == Outcome::kDone) continue;
    text = std::move(pending_);
    pending_.clear();
    // With count 10 and 12 bytes pending, the last 2 are dropped, not kept for a later read.
    if (text.size() > count) text.resize(count);
    return filled == Outcome::kClosed ? Outcome::kDone : filled;
  }
}

bool ResolveIpv4(const std::string& host, std::string& address, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    why = std::string("cannot find the host (") + gai_strerror(rc) + ")";
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  // The hints ask for AF_INET alone, which makes this cast valid. Only the first address found is
  // used, and it is copied into text before the list is freed.
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  if (!ok) {
    why = "cannot find the host";
    return false;
  }
  address = text;
  return true;
}

std::string OutcomeText(Outcome outcome, std::chrono::milliseconds limit, std::size_t bytes) {
  switch (outcome) {
    case Outcome::kDone:
      return "done";
    case Outcome::kClosed:
      return "the server hung up";
    case Outcome::kTimedOut: {
      // Rounds up to whole seconds: 1500 ms reads as 2 s, 10000 ms as 10 s.
      const long long seconds = (limit.count() + 999) / 1000;
      return "no answer within " + std::to_string(seconds) + " s";
    }
    case Outcome::kTooLong:
      // Only exact multiples are given in MiB: 2097152 is "2 MiB", while 1500 stays in bytes.
      if (bytes % (1024 * 1024) == 0) return "an answer longer than " + std::to_string(bytes >> 20) + " MiB";
      return "an answer longer than " + std::to_string(bytes) + " bytes";
    case Outcome::kRefused:
      return "connection refused";
    case Outcome::kFailed:
      break;
  }
  return "the connection failed";
}

}  // namespace host
