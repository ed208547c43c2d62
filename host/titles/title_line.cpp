#include "host/titles/title_line.h"

#include <algorithm>
#include <vector>

#include "host/titles/cddb_lookups.h"
#include "host/titles/cp437_cells.h"
#include "os2/os2.h"

namespace host {
namespace {

// Window rows and columns are 1-based from the window's top-left cell,
// which is the screen's (1, 1) counted from 0: the same numbers serve Vio.
constexpr int kAlbumRow = 2;
constexpr int kTrackRow = 5;
constexpr int kColumn = 1;
constexpr unsigned char kAlbumAttribute = 0x1E;
constexpr unsigned char kTrackAttribute = 0x1F;
constexpr unsigned char kBlankAttribute = 0x17;  // the box's own text colour
// The contact line starts at window column ScreenWidth - 12: the album
// ends two columns before it.
constexpr int kAlbumRightMargin = 15;
constexpr int kFrameColumns = 2;

int ScreenColumns() {
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  if (VioGetMode(&mode, 0) != NO_ERROR) return 0;
  return mode.col;
}

void Write(int row, int column, const std::string& cells, unsigned char attribute) {
  if (cells.empty()) return;
  const BYTE attr = attribute;
  VioWrtCharStrAtt(cells.data(), static_cast<USHORT>(cells.size()), static_cast<USHORT>(row),
                   static_cast<USHORT>(column), &attr, 0);
}

}  // namespace

TitleLine::TitleLine(CddbLookups* lookups) : lookups_(lookups) {}

void TitleLine::DiscRead(const DiscKey& key, const DiscTitles& carried) {
  haveDisc_ = true;
  key_ = key;
  track_ = 0;
  titles_ = carried;
  waiting_ = false;
  if (titles_.Empty() && lookups_ != nullptr) {
    lookups_->Request(key);
    const auto answer = lookups_->Answer(key);
    if (answer) {
      titles_ = *answer;
    } else {
      waiting_ = true;
    }
  }
  DrawAll();
}

void TitleLine::TrackPlaying(int track) {
  if (!haveDisc_) return;
  track_ = track;
  Poll();
  Draw(kTrackRow, ScreenColumns() - kFrameColumns, TrackText(), kTrackAttribute, track_line_);
}

void TitleLine::PlayFrom(std::uint32_t frame) {
  if (haveDisc_) TrackPlaying(TrackAtFrame(key_, frame));
}

void TitleLine::DiscGone() {
  haveDisc_ = false;
  waiting_ = false;
  titles_ = {};
  track_ = 0;
  Wipe(kAlbumRow, kAlbumAttribute, album_);
  Wipe(kTrackRow, kTrackAttribute, track_line_);
}

void TitleLine::Poll() {
  if (!waiting_ || lookups_ == nullptr) return;
  const auto answer = lookups_->Answer(key_);
  if (!answer) return;
  waiting_ = false;
  titles_ = *answer;
  if (!titles_.Empty()) DrawAll();
}

std::string TitleLine::AlbumText() const {
  if (!haveDisc_) return {};
  const std::string& performer = titles_.performer;
  const std::string& title = titles_.title;
  if (performer.empty() || performer == title) return title;
  if (title.empty()) return performer;
  return performer + " / " + title;
}

std::string TitleLine::TrackText() const {
  if (!haveDisc_ || track_ == 0) return {};
  const TrackTitle track = titles_.Track(track_);
  if (track.title.empty()) return {};
  if (track.performer.empty() || track.performer == titles_.performer) return track.title;
  return track.title + " (" + track.performer + ")";
}

void TitleLine::DrawAll() {
  const int columns = ScreenColumns();
  Draw(kAlbumRow, columns - kAlbumRightMargin, AlbumText(), kAlbumAttribute, album_);
  Draw(kTrackRow, columns - kFrameColumns, TrackText(), kTrackAttribute, track_line_);
}

void TitleLine::Draw(int row, int width, const std::string& text, unsigned char attribute, Shown& shown) {
  if (width <= 0) return;
  const std::string cells = TextToCells(text, width);
  // What is left of the old text beyond the new goes first, cell by cell,
  // then the new text over the rest.
  if (shown.cells.size() > cells.size()) {
    Shown rest{shown.cells};
    rest.cells.replace(0, cells.size(), std::string(cells.size(), '\0'));
    Wipe(row, attribute, rest);
  }
  Write(row, kColumn, cells, attribute);
  shown.cells = cells;
}

void TitleLine::Wipe(int row, unsigned char attribute, Shown& shown) {
  if (shown.cells.empty()) return;
  const auto length = static_cast<USHORT>(shown.cells.size());
  std::vector<char> now(static_cast<std::size_t>(length) * 2);
  USHORT bytes = static_cast<USHORT>(now.size());
  if (VioReadCellStr(now.data(), &bytes, static_cast<USHORT>(row), static_cast<USHORT>(kColumn), 0) != NO_ERROR)
    bytes = 0;
  // A cell is blanked only while it still shows this line's letter: the
  // player may have redrawn the box, and another line written there since.
  for (std::size_t i = 0; i < shown.cells.size() && 2 * i + 1 < bytes; ++i) {
    if (shown.cells[i] == '\0') continue;  // not to be wiped
    const bool ours = now[2 * i] == shown.cells[i] && static_cast<unsigned char>(now[2 * i + 1]) == attribute;
    if (ours) Write(row, kColumn + static_cast<int>(i), " ", kBlankAttribute);
  }
  shown.cells.clear();
}

}  // namespace host
