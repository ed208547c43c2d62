// Keeps what a library prints to stderr off the screen while it runs, and
// hands back the first line it printed. The program is single-threaded
// while an image is read, so swapping descriptor 2 is safe there.
#pragma once

#include <string>

namespace host {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Puts stderr back; the first line printed since construction, trimmed to
  // at most 80 characters, or empty when nothing was printed.
  std::string Finish();

 private:
  int saved_ = -1;
  int read_ = -1;
  bool finished_ = false;
};

}  // namespace host
