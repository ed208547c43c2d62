// Says on screen why a drive holds no audio disc. It wraps a drive and
// watches its answers to the disc query: while they find no audio disc,
// the drive's reason stands on the disc-wait screen's free row (window
// row 5, in the box's text colour), cut to the window's width; once a disc
// is found the row is wiped. It remembers the last reason for the note
// after the terminal has been given back.
#pragma once

#include <memory>
#include <string>

#include "host/drive/drive.h"

namespace host {

class ReasonLine : public Drive {
 public:
  explicit ReasonLine(std::unique_ptr<Drive> inner);
  explicit ReasonLine(Drive& inner);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }

  // Called with the answer to every disc query.
  void Answered(APIRET rc, const DiscSummary& disc);
  // The last reason, when the drive was asked and never held an audio disc.
  std::string NeverPlayable() const { return asked_ && !held_ ? last_ : std::string(); }

 private:
  void Show(const std::string& text);

  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  bool asked_ = false;
  bool held_ = false;
  std::string last_;
  int shownLength_ = 0;
};

}  // namespace host
