#include "host/console/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/clock/steady_ms.h"
#include "host/console/acs_fallback.h"
#include "host/console/colour_map.h"
#include "host/console/cp437.h"
#include "host/console/program_end.h"
#include "host/console/terminal_signals.h"
#include "os2/scan_codes.h"

namespace host {
namespace {

constexpr const char kShowCursor[] = "\x1b[?25h\x1b[0 q";
constexpr std::uint8_t kOwnColour = 0x17;  // light grey on blue
constexpr int kEscWaitMs = 25;
constexpr std::size_t kKeyBuffer = 64;
constexpr int kMinColumns = 80;  // the layout's own width: a narrower terminal shows it cut off
constexpr int kMinRows = 9;

// A terminfo string capability, or "" where the entry has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s != nullptr && s != reinterpret_cast<const char*>(-1) ? s : "";
}

// What gives the terminal back without curses: attributes and keypad mode
// off, the cursor shown in its normal shape at the start of the last row,
// where ending through curses leaves it too.
std::string RestoreSequence() {
  std::string bytes = Capability("sgr0") + Capability("rmkx") + Capability("cnorm") + kShowCursor;
  const std::string move = Capability("cup");
  if (!move.empty() && LINES > 0) {
    const char* at = tiparm(move.c_str(), LINES - 1, 0);
    if (at != nullptr) bytes += at;
  }
  return bytes;
}

chtype AcsChar(AcsGlyph glyph) {
  switch (glyph) {
    case AcsGlyph::UpperLeftCorner:
      return ACS_ULCORNER;
    case AcsGlyph::UpperRightCorner:
      return ACS_URCORNER;
    case AcsGlyph::LowerLeftCorner:
      return ACS_LLCORNER;
    case AcsGlyph::LowerRightCorner:
      return ACS_LRCORNER;
    case AcsGlyph::HorizontalLine:
      return ACS_HLINE;
    case AcsGlyph::VerticalLine:
      return ACS_VLINE;
    case AcsGlyph::Block:
      return ACS_BLOCK;
    case AcsGlyph::UpArrow:
      return ACS_UARROW;
    case AcsGlyph::DownArrow:
      return ACS_DARROW;
    case AcsGlyph::RightArrow:
      return ACS_RARROW;
    case AcsGlyph::LeftArrow:
      return ACS_LARROW;
    case AcsGlyph::None:
      break;
  }
  return 0;
}

// The screen is drawn by putting the cursor on each cell to change: a
// terminal that cannot (TERM=dumb, a printing terminal) would show the text
// run together, or nothing. Asked of terminfo before anything is drawn.
bool CanAddressCursor(std::string& error) {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    error = "cannot use this terminal (is TERM set?)";
    return false;
  }
  const bool addressable = !Capability("cup").empty();
  const char* name = std::getenv("TERM");
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!addressable) {
    error = std::string("the terminal cannot move its cursor (TERM=") + (name != nullptr ? name : "") +
            "): the player needs one that can, such as xterm, linux or tmux";
    return false;
  }
  return true;
}

KBDKEYINFO EndKey() {
  KBDKEYINFO info{};
  info.chChar = 0;
  info.chScan = SCAN_ALT_X;
  info.fsState = KBDSTF_ALT;
  return info;
}

}  // namespace

bool Terminal::Start(std::string& error) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!CanAddressCursor(error)) return false;
  SaveTerminalModes();
  if (!OpenWakePipe(error)) return false;
  // Ours before ncurses starts, so that it leaves these signals to us.
  SetRestoreBytes(kShowCursor);
  InstallTerminalSignals();
  HoldTerminal(true);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    HoldTerminal(false);
    error = "cannot use this terminal (is TERM set?)";
    return false;
  }
  started_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  typeahead(-1);  // keys are read here, not by ncurses: no input checks while it draws
  keypad(stdscr, TRUE);
  // Stay on the normal screen, so that the box is still there after the
  // program ends: ncurses has already queued the switch to the alternate
  // screen, so switch straight back and blank both strings.
  std::string leaveAlternate;
  char* enter = tigetstr(const_cast<char*>("smcup"));
  char* leave = tigetstr(const_cast<char*>("rmcup"));
  if (leave != nullptr && leave != reinterpret_cast<char*>(-1)) {
    leaveAlternate = leave;
    leave[0] = '\0';
  }
  if (enter != nullptr && enter != reinterpret_cast<char*>(-1)) enter[0] = '\0';
  refresh();
  if (!leaveAlternate.empty()) WriteAll(STDOUT_FILENO, leaveAlternate.data(), leaveAlternate.size());
  clearok(curscr, TRUE);
  SetRestoreBytes(RestoreSequence());

  if (has_colors()) {
    start_color();
    colours_ = ColourModeFor(COLORS, COLOR_PAIRS);
    for (const PairColours& p : PairsToDefine(colours_))
      init_pair(static_cast<short>(p.pair), static_cast<short>(p.foreground), static_cast<short>(p.background));
    // The screen's own colour, light grey on blue (its box, its bar), swaps
    // places with pair 0 (light grey on black): a waiting screen's bar cell
    // then goes out as its character alone.
    const int own = StyleFor(kOwnColour, colours_).pair;
    short foreground = 0, background = 0;
    if (own > 0 && pair_content(static_cast<short>(own), &foreground, &background) == OK &&
        assume_default_colors(foreground, background) == OK) {
      init_pair(static_cast<short>(own), COLOR_WHITE, COLOR_BLACK);
      swappedPair_ = own;
    }
  }
  // Keys as this terminal's entry names them, over the built-in ones.
  const struct {
    const char* cap;
    PcKey key;
  } caps[] = {
      {"kcuu1", {EXTENDED_KEY_PREFIX, SCAN_UP, false}},
      {"kcud1", {EXTENDED_KEY_PREFIX, SCAN_DOWN, false}},
      {"kcub1", {EXTENDED_KEY_PREFIX, SCAN_LEFT, false}},
      {"kcuf1", {EXTENDED_KEY_PREFIX, SCAN_RIGHT, false}},
      {"kLFT3", {0, SCAN_ALT_LEFT, true}},
      {"kRIT3", {0, SCAN_ALT_RIGHT, true}},
      {"kUP3", {0, SCAN_ALT_UP, true}},
      {"kDN3", {0, SCAN_ALT_DOWN, true}},
      {"khome", {EXTENDED_KEY_PREFIX, SCAN_HOME, false}},
      {"kend", {EXTENDED_KEY_PREFIX, SCAN_END, false}},
      {"kich1", {EXTENDED_KEY_PREFIX, SCAN_INSERT, false}},
      {"kdch1", {EXTENDED_KEY_PREFIX, SCAN_DELETE, false}},
      {"kpp", {EXTENDED_KEY_PREFIX, SCAN_PAGE_UP, false}},
      {"knp", {EXTENDED_KEY_PREFIX, SCAN_PAGE_DOWN, false}},
  };
  for (const auto& c : caps) {
    const std::string s = Capability(c.cap);
    if (!s.empty()) decoder_.AddSequence(s, c.key);
  }
  // Shift state from the Linux virtual console where we run on one.
  char query = 6;
  onLinuxConsole_ = ioctl(STDIN_FILENO, TIOCLINUX, &query) == 0;
  return true;
}

void Terminal::Stop() {
  if (!started_) return;
  if (dirty_ || cursorDirty_) BringUpToDate();
  started_ = false;
  curs_set(1);
  refresh();
  endwin();
  WriteAll(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
  RestoreTerminalModes();
  HoldTerminal(false);
}

void Terminal::Size(int& width, int& height) {
  width = std::clamp(COLS, kMinColumns, 255);
  height = std::clamp(LINES, kMinRows, 255);
}

CellStyle Terminal::Style(std::uint8_t attr) const {
  CellStyle style = StyleFor(attr, colours_);
  if (swappedPair_ != 0) style.pair = style.pair == swappedPair_ ? 0 : style.pair == 0 ? swappedPair_ : style.pair;
  return style;
}

void Terminal::DrawCell(int row, int column, const os2::Cell& cell) {
  if (row >= LINES || column >= COLS) return;
  const CellStyle style = Style(cell.attr);
  const attr_t bold = style.bold ? A_BOLD : A_NORMAL;
  const int pair = style.pair;
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, text, bold, static_cast<short>(pair), nullptr);
    mvadd_wch(row, column, &c);
  } else {
    chtype ch = AcsChar(AcsFallback(cell.ch));
    if (ch == 0) ch = static_cast<unsigned char>(Cp437ToAscii(cell.ch));
    mvaddch(row, column, ch | bold | COLOR_PAIR(pair));
  }
}

void Terminal::CellsChanged(int row, int column, int count, const os2::Cell* cells) {
  if (!started_) return;
  for (int i = 0; i < count; ++i) DrawCell(row, column + i, cells[i]);
  dirty_ = true;
  // A cell drawn under an overlay has covered it: it is drawn again (or
  // dropped) at the flush. The others stand as drawn.
  const auto overlay = overlays_.rows().find(row);
  if (overlay != overlays_.rows().end() && column < overlay->second.column + overlay->second.width &&
      overlay->second.column < column + count)
    overlaysDrawn_ = false;
}

void Terminal::CursorChanged(int /*row*/, int /*column*/, const VIOCURSORINFO& shape) {
  const bool visible = shape.attr != VIO_CURSOR_HIDDEN;
  const bool underline = shape.cEnd > 0 && shape.yStart + 2 >= shape.cEnd + 1;
  if (visible != cursorVisible_ || underline != cursorUnderline_) cursorDirty_ = true;
  cursorVisible_ = visible;
  cursorUnderline_ = underline;
}

void Terminal::Bell() {
  if (started_) beep();
}

void Terminal::Repaint() {
  int width = 0;
  int height = 0;
  const os2::Cell* cells = os2::VideoBuffer(width, height);
  clear();
  for (int r = 0; r < height && r < LINES; ++r)
    for (int c = 0; c < width && c < COLS; ++c) DrawCell(r, c, cells[r * width + c]);
  DrawOverlays();
  overlaysDrawn_ = true;
}

// The terminal's new size taken, and the screen drawn anew for it. When the
// layout's size changes with it, the logical buffer takes the new size (what
// it held stays, cut where it no longer fits) and the player is told with
// the resize key, so that it draws its box again at once: handed over at its
// next sleep or key wait, as the bus's keys are, so that no drop of
// type-ahead loses it; of several resizes in a row only the last is handed.
void Terminal::Resized() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) resizeterm(ws.ws_row, ws.ws_col);
  SetRestoreBytes(RestoreSequence());
  int bufferWidth = 0;  // not "columns" and "rows": term.h takes those names
  int bufferHeight = 0;
  os2::VideoBuffer(bufferWidth, bufferHeight);
  int width = 0;
  int height = 0;
  Size(width, height);
  if (os2::Video() == this && (width != bufferWidth || height != bufferHeight)) {
    os2::ResizeVideo();
    KBDKEYINFO key{};
    key.chChar = 0;
    key.chScan = SCAN_SCREEN_RESIZED;
    const std::uint64_t resize = ++resizes_;
    wake_.QueueKeys({key}, [this, resize] { return resize == resizes_; });
  }
  Repaint();
  dirty_ = true;
}

// Gone on after a stop: the terminal was given back meanwhile, so its keypad
// mode and cursor are set again and the screen is drawn whole, at the size
// it may have taken meanwhile.
void Terminal::Continued() {
  keypad(stdscr, TRUE);
  curs_set(1);  // the cursor was shown at the stop, whatever curses believes
  cursorDirty_ = true;
  Resized();
}

void Terminal::Flush() {
  if (!started_) return;
  if (TakeContinued()) Continued();
  if (TakeResize()) Resized();
  if (!dirty_ && !cursorDirty_) return;
  // A screen brought up to date a moment ago takes what was drawn since at a
  // later look: a wait for a disc draws one cell of its bar every 32 ms, and
  // each refresh of the terminal costs more than the rest of the pass. The
  // first change after a quiet spell still goes out at once, as does what
  // a key read since the last refresh has made, and a wait that would hold
  // it back longer is cut short for it (Pump).
  if (!keyReadSinceRefresh_ && std::chrono::steady_clock::now() - lastRefresh_ < kRefreshGap) return;
  BringUpToDate();
}

void Terminal::BringUpToDate() {
  if (dirty_ && !overlaysDrawn_) DrawOverlays();
  overlaysDrawn_ = true;
  dirty_ = false;
  if (cursorDirty_) {
    cursorDirty_ = false;
    curs_set(cursorVisible_ ? 1 : 0);
    const char* shape = cursorUnderline_ ? "\x1b[4 q" : "\x1b[2 q";
    if (cursorVisible_) {
      refresh();
      WriteAll(STDOUT_FILENO, shape, std::strlen(shape));
    }
  }
  refresh();
  lastRefresh_ = std::chrono::steady_clock::now();
  keyReadSinceRefresh_ = false;
}

void Terminal::Deliver(const PcKey& key) {
  // A full keyboard buffer takes no more keys, as a PC's does.
  if (keys_.size() >= kKeyBuffer) return;
  KBDKEYINFO info{};
  info.chChar = key.ch;
  info.chScan = key.scan;
  info.fsState = key.alt ? KBDSTF_ALT : 0;
  keys_.push_back(info);
}

void Terminal::Pump(int timeoutMs) {
  using namespace std::chrono;
  // Cells held back by Flush reach the terminal kRefreshLate after they
  // could have at the latest, however long the wait.
  const bool held = started_ && (dirty_ || cursorDirty_);
  const auto latest = lastRefresh_ + kRefreshGap + kRefreshLate;
  if (held) {
    const auto now = steady_clock::now();
    const int untilLatest =
        latest <= now ? 0 : static_cast<int>(duration_cast<milliseconds>(latest - now + microseconds(999)).count());
    if (timeoutMs < 0 || untilLatest < timeoutMs) timeoutMs = untilLatest;
  }
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) DrainWake();
  if (held && steady_clock::now() >= latest) BringUpToDate();  // nothing is drawn during the poll
  if (started_) {
    const bool continued = TakeContinued();
    if (continued) Continued();
    const bool resized = TakeResize();
    if (resized) Resized();
    if (continued || resized) Flush();
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    unsigned char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      lastByteMs_ = SteadyMs();
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[i]);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: end as if asked to.
      TerminalGone();
    }
  }
  if (decoder_.Pending() && SteadyMs() - lastByteMs_ >= kEscWaitMs) decoder_.Timeout();
  lastLook_ = std::chrono::steady_clock::now();
  PcKey key;
  while (decoder_.Next(key)) Deliver(key);
  // Asked to end: what was typed no longer counts.
  if (EndSignal() != 0) keys_.clear();
}

void Terminal::WakeWait() { Wake(); }

bool Terminal::TakeQueuedKeys() { return wake_.TakeKeys(keys_, kKeyBuffer, EndSignal() != 0); }

Terminal::NapEnd Terminal::Nap(ULONG ms) {
  using namespace std::chrono;
  endKeyTaken_ = false;
  const auto deadline = steady_clock::now() + milliseconds(ms);
  const std::size_t before = keys_.size();
  for (;;) {
    if (TakeQueuedKeys()) return NapEnd::Key;
    switch (wake_.TakeNapEnd()) {
      case PlayerWake::NapEnd::Hurried:
        return NapEnd::Hurried;
      case PlayerWake::NapEnd::Ended:
        return NapEnd::Ended;
      case PlayerWake::NapEnd::None:
        break;
    }
    const auto now = steady_clock::now();
    if (now >= deadline) return NapEnd::Over;
    // Whole milliseconds, rounded up, so that the last poll does not end a
    // moment early and leave a sliver to wait for again.
    auto timeout = static_cast<int>(duration_cast<milliseconds>(deadline - now + microseconds(999)).count());
    if (decoder_.Pending()) {
      const std::uint64_t at = SteadyMs();
      const std::uint64_t flushAt = lastByteMs_ + kEscWaitMs;
      timeout = std::min(timeout, flushAt > at ? static_cast<int>(flushAt - at) : 0);
    }
    Pump(timeout);
    if (keys_.size() > before || EndSignal() != 0) return NapEnd::Key;
  }
}

// A loop that never sleeps (each of its drive calls takes a while, say)
// hears the end key again after a moment all the same; a drop of type-ahead
// is over long before.
// The end key is offered wherever the program looks for keys; a loop that
// keeps dropping it as type-ahead is ended from here once the grace is over.
void Terminal::EndKeyAgainInTime() {
  EndIfOverdue();
  if (endKeyTaken_ && SteadyMs() - endKeyTakenMs_ >= kEndKeyAgainMs) endKeyTaken_ = false;
}

// Asked to end, the program hears Alt-X wherever it waits. That key is no
// type-ahead: a loop that reads keys for as long as one is waiting, to drop
// them, takes it once and then finds none; it comes again once the program
// sleeps or blocks in a key read, and so ends every loop as Alt-X does.
bool Terminal::Peek(KBDKEYINFO& key) {
  // A look at the terminal a moment ago is as good as a new one: the fifteen
  // looks between a nap and the next cost no call each.
  if (keys_.empty() && std::chrono::steady_clock::now() - lastLook_ >= kLookAgain) Pump(0);
  if (EndSignal() != 0) {
    EndKeyAgainInTime();
    if (endKeyTaken_) return false;
    key = EndKey();
    return true;
  }
  if (keys_.empty()) return false;
  key = keys_.front();
  return true;
}

bool Terminal::Read(KBDKEYINFO& key, bool wait) {
  for (;;) {
    if (keys_.empty()) Pump(0);
    if (EndSignal() != 0) {
      EndKeyAgainInTime();
      if (endKeyTaken_ && !wait) return false;
      endKeyTaken_ = true;
      endKeyTakenMs_ = SteadyMs();
      key = EndKey();
      lastKeyAlt_ = true;
      keyReadSinceRefresh_ = true;
      return true;
    }
    if (!keys_.empty()) {
      key = keys_.front();
      keys_.pop_front();
      keyReadSinceRefresh_ = true;
      lastKeyAlt_ = (key.fsState & KBDSTF_ALT) != 0;
      return true;
    }
    if (!wait) return false;
    if (TakeQueuedKeys()) continue;
    Pump(decoder_.Pending() ? kEscWaitMs : -1);
  }
}

USHORT Terminal::ShiftState() {
  USHORT state = lastKeyAlt_ ? KBDSTF_ALT : 0;
  if (onLinuxConsole_) {
    char query = 6;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &query) == 0 && (query & (1 << KG_ALT)) != 0) state |= KBDSTF_ALT;
  }
  return state;
}

}  // namespace host
