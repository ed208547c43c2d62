#include "host/console/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>

#include "host/console/cp437.h"

namespace host {
namespace {

// Set from signal handlers; read by the loops through the keyboard.
volatile sig_atomic_t g_endSignal = 0;
volatile sig_atomic_t g_resized = 0;
int g_wakePipe[2] = {-1, -1};
struct termios g_savedModes;
bool g_haveSavedModes = false;

constexpr const char kShowCursor[] = "\x1b[?25h\x1b[0 q";
constexpr std::uint8_t kScanAltX = 0x2D;
constexpr int kEscWaitMs = 25;
constexpr std::size_t kKeyBuffer = 64;
constexpr int kMinColumns = 80;  // the layout's own width: a narrower terminal shows it cut off
constexpr int kMinRows = 9;

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void Wake() {
  if (g_wakePipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wakePipe[1], &b, 1);
  }
}

void OnEndSignal(int signo) {
  if (g_endSignal != 0) {
    // Asked twice: give the terminal back at once and go.
    if (g_haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
    WriteAll(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
    _exit(128 + signo);
  }
  g_endSignal = signo;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void InstallSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
}

int CursesColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// Box drawing and a few symbols through the terminal's alternate character
// set, for terminals that cannot show Unicode.
chtype AcsFor(unsigned char c) {
  switch (c) {
    case 0xDA:
    case 0xD6:
    case 0xC9:
    case 0xD5:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xB7:
    case 0xBB:
    case 0xB8:
      return ACS_URCORNER;
    case 0xC0:
    case 0xD3:
    case 0xC8:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBD:
    case 0xBC:
    case 0xBE:
      return ACS_LRCORNER;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xFE:
    case 0xDB:
      return ACS_BLOCK;
    case 0x18:
      return ACS_UARROW;
    case 0x19:
      return ACS_DARROW;
    case 0x1A:
      return ACS_RARROW;
    case 0x1B:
      return ACS_LARROW;
    default:
      return 0;
  }
}

}  // namespace

int Terminal::TerminatingSignal() { return g_endSignal; }

bool Terminal::Start(std::string& error) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (tcgetattr(STDIN_FILENO, &g_savedModes) == 0) g_haveSavedModes = true;
  if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // Ours before ncurses starts, so that it leaves these signals to us.
  InstallSignals();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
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

  if (has_colors()) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS >= 129)
      colours_ = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
      colours_ = 8;
    for (int fg = 0; fg < (colours_ == 16 ? 16 : 8) && colours_ != 0; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        unsigned bold = 0;
        const int pair = PairFor(static_cast<std::uint8_t>(bg << 4 | fg), bold);
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(CursesColour(fg)),
                    static_cast<short>(CursesColour(bg)));
      }
    }
  }
  // Keys as this terminal's entry names them, over the built-in ones.
  const struct {
    const char* cap;
    PcKey key;
  } caps[] = {
      {"kcuu1", {0xE0, 0x48, false}}, {"kcud1", {0xE0, 0x50, false}}, {"kcub1", {0xE0, 0x4B, false}},
      {"kcuf1", {0xE0, 0x4D, false}}, {"kLFT3", {0, 0x9B, true}},     {"kRIT3", {0, 0x9D, true}},
      {"kUP3", {0, 0x98, true}},      {"kDN3", {0, 0xA0, true}},      {"khome", {0xE0, 0x47, false}},
      {"kend", {0xE0, 0x4F, false}},  {"kich1", {0xE0, 0x52, false}}, {"kdch1", {0xE0, 0x53, false}},
      {"kpp", {0xE0, 0x49, false}},   {"knp", {0xE0, 0x51, false}},
  };
  for (const auto& c : caps) {
    const char* s = tigetstr(const_cast<char*>(c.cap));
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) decoder_.AddSequence(s, c.key);
  }
  // Shift state from the Linux virtual console where we run on one.
  char query = 6;
  onLinuxConsole_ = ioctl(STDIN_FILENO, TIOCLINUX, &query) == 0;
  return true;
}

void Terminal::Stop() {
  if (!started_) return;
  started_ = false;
  curs_set(1);
  refresh();
  endwin();
  WriteAll(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
  if (g_haveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
}

void Terminal::Size(int& width, int& height) {
  width = std::clamp(COLS, kMinColumns, 255);
  height = std::clamp(LINES, kMinRows, 255);
}

int Terminal::PairFor(std::uint8_t attribute, unsigned& bold) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  bold = 0;
  if (colours_ == 0) {
    bold = (fg & 8) != 0 ? A_BOLD : 0;
    return 0;
  }
  int index = (colours_ == 16 ? fg : (fg & 7)) * 8 + bg;
  if (colours_ == 8 && (fg & 8) != 0) bold = A_BOLD;
  // Pair 0 is fixed as light grey on black: swap it with black on black.
  if (index == 7 * 8)
    index = 0;
  else if (index == 0)
    index = 7 * 8;
  return index;
}

void Terminal::DrawCell(int row, int column, const os2::Cell& cell) {
  if (row >= LINES || column >= COLS) return;
  unsigned bold = 0;
  const int pair = PairFor(cell.attr, bold);
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, text, bold, static_cast<short>(pair), nullptr);
    mvadd_wch(row, column, &c);
  } else {
    chtype ch = AcsFor(cell.ch);
    if (ch == 0) ch = static_cast<unsigned char>(Cp437ToAscii(cell.ch));
    mvaddch(row, column, ch | bold | COLOR_PAIR(pair));
  }
}

void Terminal::CellsChanged(int row, int column, int count, const os2::Cell* cells) {
  if (!started_) return;
  for (int i = 0; i < count; ++i) DrawCell(row, column + i, cells[i]);
  dirty_ = true;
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
}

void Terminal::Flush() {
  if (!started_) return;
  if (g_resized != 0) {
    g_resized = 0;
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) resizeterm(ws.ws_row, ws.ws_col);
    Repaint();
    dirty_ = true;
  }
  if (!dirty_ && !cursorDirty_) return;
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
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    char drain[64];
    while (read(g_wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (g_resized != 0) Flush();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    unsigned char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      lastByteMs_ = NowMs();
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[i]);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: end as if asked to.
      if (g_endSignal == 0) g_endSignal = SIGHUP;
    }
  }
  if (decoder_.Pending() && NowMs() - lastByteMs_ >= kEscWaitMs) decoder_.Timeout();
  PcKey key;
  while (decoder_.Next(key)) Deliver(key);
  // Asked to end: the program hears it as Alt-X, wherever it waits.
  if (g_endSignal != 0 && (keys_.empty() || keys_.back().chScan != kScanAltX || keys_.back().chChar != 0)) {
    keys_.clear();
    Deliver(PcKey{0, kScanAltX, true});
  }
}

void Terminal::Nap(ULONG ms) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(ms);
  const std::size_t before = keys_.size();
  for (;;) {
    const auto now = steady_clock::now();
    if (now >= deadline) return;
    // Whole milliseconds, rounded up, so that the last poll does not end a
    // moment early and leave a sliver to wait for again.
    auto timeout = static_cast<int>(duration_cast<milliseconds>(deadline - now + microseconds(999)).count());
    if (decoder_.Pending()) {
      const std::uint64_t at = NowMs();
      const std::uint64_t flushAt = lastByteMs_ + kEscWaitMs;
      timeout = std::min(timeout, flushAt > at ? static_cast<int>(flushAt - at) : 0);
    }
    Pump(timeout);
    if (keys_.size() > before || g_endSignal != 0) return;
  }
}

bool Terminal::Peek(KBDKEYINFO& key) {
  if (keys_.empty()) Pump(0);
  if (keys_.empty()) return false;
  key = keys_.front();
  return true;
}

bool Terminal::Read(KBDKEYINFO& key, bool wait) {
  for (;;) {
    if (keys_.empty()) Pump(0);
    if (!keys_.empty()) {
      key = keys_.front();
      keys_.pop_front();
      lastKeyAlt_ = (key.fsState & KBDSTF_ALT) != 0;
      return true;
    }
    if (!wait) return false;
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
