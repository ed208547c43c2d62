// Says on screen why a drive holds no audio disc. It wraps a drive and
// watches its answers to the disc query (and its opens): while they find no
// audio disc, the drive's reason is to stand on the reason row
// (host/titles/title_cells.h), cut to the window's width; once a disc is
// found the row is to be wiped. A reason wider than the row is shortened in
// the middle of the name it gives (FitReason), so that the verdict before it
// and the line number after it stay. Idle, from the platform's idle hook, draws
// that; the requests draw nothing. It remembers the last reason for the
// note after the terminal has been given back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/drive/drive.h"

namespace host {

// A reason ("verdict (name line N)") in at most width cells: the name's
// middle gives way to "..." first, then the end of the verdict. Text that
// fits, and any width below 1, come back as they are.
std::string FitReason(const std::string& reason, int width);

class ReasonLine : public Drive {
 public:
  explicit ReasonLine(std::unique_ptr<Drive> inner);
  explicit ReasonLine(Drive& inner);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_.DiscNotes(); }

  // Called with the answer to every disc query.
  void Answered(APIRET rc, const DiscSummary& disc);
  // Draws the reason, or wipes the row, when that changed since the last
  // call or the screen was cleared; cheap otherwise.
  void Idle();
  // The last reason, when the drive was asked and never held an audio disc.
  std::string NeverPlayable() const { return asked_ && !held_ ? last_ : std::string(); }
  // Whether the drive was opened or asked for its disc.
  bool Asked() const { return asked_; }

 private:
  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  bool asked_ = false;
  bool held_ = false;
  std::string last_;
  std::string shown_;         // what the row is to show, in screen cells
  bool changed_ = false;      // since it was drawn
  std::uint32_t clears_ = 0;  // os2::VideoClears() when it was
};

}  // namespace host
