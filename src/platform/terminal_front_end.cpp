#include "platform/terminal_front_end.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace grapplon::platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to curses'.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// One pair per foreground/background. With room for 65 pairs every one is explicit
// (pair 0 is the terminal's own colours, which need not be white on black); with only 64
// white on black has to be pair 0.
short pairFor(int fg, int bg, bool spare) { return static_cast<short>(bg * 8 + (7 - fg) + (spare ? 1 : 0)); }

constexpr size_t kReadChunk = 256;
constexpr int kMaxReadsPerCollect = 64;  // a flood of input is taken in slices

class TerminalFrontEnd final : public ConsoleFrontEnd {
 public:
  TerminalFrontEnd(SCREEN* term, FILE* out, FILE* in, int inFd, KeyDecoder::HighBytes high)
      : term_(term), out_(out), inFile_(in), in_(inFd), high_(high), decoder_(high) {
    set_term(term_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are decoded from the raw bytes
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64) {
      colour_ = true;
      sparePair_ = COLOR_PAIRS > 64;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
          const short pair = pairFor(fg, bg, sparePair_);
          if (pair != 0) init_pair(pair, kPcToCurses[fg], kPcToCurses[bg]);
        }
    }
  }

  ~TerminalFrontEnd() override {
    set_term(term_);
    if (!suspended_) endwin();
    delscreen(term_);
    std::fclose(out_);
    std::fclose(inFile_);
  }

  void present(const TextScreen& screen) override {
    if (suspended_) return;
    set_term(term_);
    followTerminalSize();
    if (screen.version() != shownVersion_) {
      draw(screen);
      shownVersion_ = screen.version();
    }
    if (screen.bells() != bellsRung_) {  // however many rang since, one beep
      beep();
      bellsRung_ = screen.bells();
    }
  }

  void collectKeys(std::deque<Key>& keys) override {
    if (closed_ || suspended_) return;
    readAvailable(keys, 0);
    // A lone ESC (or a sequence cut in two by the line) waits a moment for the rest, so
    // that ESC x is Alt-X and ESC alone is ESC; the wait is bounded by the decoder's.
    if (auto due = decoder_.deadline()) {
      const double left = *due - clock_.steady();
      if (left > 0) readAvailable(keys, static_cast<int>(left * 1000.0) + 1);
      decoder_.onDeadline(clock_.steady(), keys);
    }
  }

  WaitHandle inputHandle() const override { return closed_ ? kNoWaitHandle : in_; }

  void suspend() override {
    if (suspended_) return;
    set_term(term_);
    def_prog_mode();
    endwin();
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    set_term(term_);
    reset_prog_mode();
    suspended_ = false;
    decoder_ = KeyDecoder(high_);  // nothing half-read before the shell counts after it
    clearok(curscr, TRUE);
    shownVersion_ = std::numeric_limits<uint64_t>::max();  // everything is drawn again
    refresh();
  }

  bool interactive() const override { return true; }
  bool terminalGone() const override { return closed_; }

 private:
  // Reads what the terminal has sent; with `waitMs` > 0 the first poll may wait that long.
  void readAvailable(std::deque<Key>& keys, int waitMs) {
    for (int n = 0; n < kMaxReadsPerCollect; ++n) {
      pollfd p{in_, POLLIN, 0};
      const int ready = ::poll(&p, 1, n == 0 ? waitMs : 0);
      if (ready < 0) {
        if (errno == EINTR) continue;
        closed_ = true;
        return;
      }
      if (ready == 0) return;
      if ((p.revents & POLLIN) == 0) {  // hung up or in error, nothing left to read
        closed_ = true;
        return;
      }
      unsigned char buf[kReadChunk];
      const ssize_t got = ::read(in_, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {  // the terminal is gone: stop watching it, or poll would never rest
        closed_ = true;
        return;
      }
      const double now = clock_.steady();
      for (ssize_t i = 0; i < got; ++i) decoder_.onByte(buf[i], now, keys);
      waitMs = 0;
    }
  }

  void followTerminalSize() {
    winsize ws{};
    if (::ioctl(fileno(out_), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) {
      resizeterm(ws.ws_row, ws.ws_col);
      clearok(curscr, TRUE);
      shownVersion_ = std::numeric_limits<uint64_t>::max();
    }
  }

  void draw(const TextScreen& screen) {
    const int rows = std::min(kScreenRows, LINES), cols = std::min(kScreenCols, COLS);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        const Cell& cell = screen.cell(r, c);
        const int fg = attributeForeground(cell.attr), bg = attributeBackground(cell.attr);
        attr_t attrs = 0;
        short pair = 0;
        if (fg >= 8) attrs |= A_BOLD;
        if (attributeBlink(cell.attr)) attrs |= A_BLINK;
        if (colour_)
          pair = pairFor(fg & 7, bg, sparePair_);
        else if (bg != 0)
          attrs |= A_REVERSE;
        const wchar_t glyph[2] = {cell.ch == 0 ? L' ' : static_cast<wchar_t>(cp437ToUnicode(cell.ch)), L'\0'};
        cchar_t cc{};
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvadd_wch(r - 1, c - 1, &cc);  // the terminal's last cell may refuse; that is harmless
      }
    const bool cursorShown = screen.cursorVisible() && screen.cursorRow() <= rows && screen.cursorCol() <= cols;
    curs_set(cursorShown ? 1 : 0);
    if (cursorShown) move(screen.cursorRow() - 1, screen.cursorCol() - 1);
    refresh();
  }

  SCREEN* term_;
  FILE* out_;
  FILE* inFile_;  // curses' handle on the input; never read
  int in_;
  KeyDecoder::HighBytes high_;
  KeyDecoder decoder_;
  SystemClock clock_;  // the real terminal's own time, for telling ESC from Alt
  bool colour_ = false;
  bool suspended_ = false;
  bool closed_ = false;
  uint64_t shownVersion_ = std::numeric_limits<uint64_t>::max();
  uint64_t bellsRung_ = 0;
  bool sparePair_ = false;
};

}  // namespace

std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd(int inFd, int outFd, const char* termType) {
  const int outCopy = ::dup(outFd);
  if (outCopy < 0) return nullptr;
  FILE* out = ::fdopen(outCopy, "w");
  if (out == nullptr) {
    ::close(outCopy);
    return nullptr;
  }
  const int inCopy = ::dup(inFd);
  FILE* in = inCopy >= 0 ? ::fdopen(inCopy, "r") : nullptr;  // curses wants one; keys are read from inFd
  if (in == nullptr && inCopy >= 0) ::close(inCopy);
  SCREEN* term = in != nullptr ? newterm(termType, out, in) : nullptr;
  if (term == nullptr) {
    if (in != nullptr) std::fclose(in);
    std::fclose(out);
    return nullptr;
  }
  const char* codeset = nl_langinfo(CODESET);
  const auto high = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? KeyDecoder::HighBytes::utf8
                                                                             : KeyDecoder::HighBytes::meta;
  return std::make_unique<TerminalFrontEnd>(term, out, in, inFd, high);
}

namespace {

// The terminal on standard input/output, started only when it is first drawn on or read.
// Curses writes its set-up (and, when it ends, its reset) to the terminal, and the door
// may yet learn from the drop file that this terminal is the caller's line, not the
// sysop's: until then nothing at all may reach it.
class DeferredTerminalFrontEnd final : public ConsoleFrontEnd {
 public:
  void present(const TextScreen& screen) override {
    if (auto* t = start()) t->present(screen);
  }
  void collectKeys(std::deque<Key>& keys) override {
    if (auto* t = start()) t->collectKeys(keys);
  }
  WaitHandle inputHandle() const override {
    if (real_) return real_->inputHandle();
    return failed_ ? kNoWaitHandle : STDIN_FILENO;
  }
  void suspend() override {
    if (auto* t = start()) t->suspend();
  }
  void resume() override {
    if (auto* t = start()) t->resume();
  }
  bool interactive() const override { return !failed_; }
  bool terminalGone() const override { return real_ && real_->terminalGone(); }

 private:
  ConsoleFrontEnd* start() {
    if (!real_ && !failed_) {
      real_ = makeTerminalFrontEnd(STDIN_FILENO, STDOUT_FILENO, nullptr);
      failed_ = real_ == nullptr;
    }
    return real_.get();
  }
  std::unique_ptr<ConsoleFrontEnd> real_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  std::setlocale(LC_CTYPE, "");
  return std::make_unique<DeferredTerminalFrontEnd>();
}

}  // namespace grapplon::platform

#if defined(__SANITIZE_ADDRESS__)
// The terminal library keeps its first screen and its parameter cache for the life of
// the process and frees them only at exit; the leak checker of sanitized builds is told
// so, or every run on a terminal would end with a leak report and a failing exit code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\nleak:tsearch\n"; }
// ...without listing the suppressions on standard error at exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
