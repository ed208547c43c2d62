// Hands what is playing to the title line, drawing nothing itself: the disc,
// with the titles it carries, once the table watch has its table; each play
// names the track; the disc gone when the table watch says so. It wraps a
// drive (the table watch, or a wrapper of it) to see the plays. The title
// line draws from the platform's idle hook.
#pragma once

#include <memory>
#include <vector>

#include "host/drive/drive.h"
#include "host/drive/table_watch.h"
#include "host/titles/title_line.h"

namespace host {

class TitleWatch : public Drive, private TableListener {
 public:
  TitleWatch(std::unique_ptr<Drive> inner, TableWatch& table, TitleLine& line);
  TitleWatch(Drive& inner, TableWatch& table, TitleLine& line);

  APIRET OpenDevice(std::unique_ptr<DriveDevice>& device) override;
  std::string Reason() override { return inner_.Reason(); }
  std::optional<DiscTitles> Titles() override { return inner_.Titles(); }
  std::vector<std::string> DiscNotes() override { return inner_.DiscNotes(); }

  // Called by the handles with each play the drive took.
  void Playing(std::uint32_t from);

 private:
  void TableRead(const TableWatch& table) override;
  void TableGone() override;

  std::unique_ptr<Drive> owned_;
  Drive& inner_;
  TitleLine& line_;
  bool shown_ = false;  // the disc's table was handed on
};

}  // namespace host
