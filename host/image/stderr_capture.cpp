#include "host/image/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace host {

// stderr goes into a pipe whose writing end never blocks: once the pipe is
// full, further messages are dropped (a sheet that makes a million
// complaints costs a million failed writes, not a million lines on the
// screen or a file that grows without bound). Only the first line is kept.
StderrCapture::StderrCapture() {
  std::fflush(stderr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    // No pipe: throw the messages away instead.
    ends[0] = -1;
    ends[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (ends[1] < 0) return;
  }
  saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0) {
    if (ends[0] >= 0) close(ends[0]);
    close(ends[1]);
    return;
  }
  dup2(ends[1], 2);
  close(ends[1]);
  read_ = ends[0];
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (finished_) return {};
  finished_ = true;
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
  std::clearerr(stderr);
  std::string first;
  if (read_ >= 0) {
    char buffer[256];
    const ssize_t got = read(read_, buffer, sizeof buffer);
    close(read_);
    for (ssize_t i = 0; i < got && buffer[i] != '\n'; ++i)
      first += static_cast<unsigned char>(buffer[i]) < 0x20 ? ' ' : buffer[i];
  }
  while (!first.empty() && first.back() == ' ') first.pop_back();
  if (first.size() > 80) first = first.substr(0, 77) + "...";
  return first;
}

}  // namespace host
