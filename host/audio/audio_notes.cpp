/*
 * Guards one list of lines with a mutex that each method holds for its whole body.
 */
#include "host/audio/audio_notes.h"

#include <algorithm>
#include <utility>

namespace host::audio {

void AudioNotes::Add(std::string line) {
  std::lock_guard lock(mutex_);
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(std::move(line));
}

std::vector<std::string> AudioNotes::Take() {
  std::lock_guard lock(mutex_);
  // Emptying the list also lets a line taken earlier be added again.
  return std::exchange(lines_, {});
}

std::vector<std::string> AudioNotes::Peek() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace host::audio
