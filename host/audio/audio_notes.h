// Lines for the user about sound (a fallback, a lost device), collected from
// any thread while the screen is up and printed after the terminal is given
// back. A line already held is not added twice.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace host::audio {

class AudioNotes {
 public:
  void Add(std::string line);
  // The lines so far, oldest first; the list is emptied.
  std::vector<std::string> Take();
  std::vector<std::string> Peek() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace host::audio
