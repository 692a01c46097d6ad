// The sysop's console on Windows as the local console's front end: the 80x25 model drawn
// into a screen buffer of the front end's own (the console's own buffer is shown again
// when the front end ends or hands the console to the sysop's shell), and key presses
// read as console input records.
#include "platform/terminal_front_end.h"

#include <io.h>

#include <limits>

#include "platform/console_win32.h"
#include "platform/cp437.h"

namespace grapplon::platform {

Key keyOfConsoleKey(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return Key::none;
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const WORD vk = key.wVirtualKeyCode;
  if (alt && !ctrl && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
    return altKey(static_cast<unsigned char>(vk));
  if (vk >= VK_F1 && vk <= VK_F12) return static_cast<Key>(static_cast<uint16_t>(Key::f1) + (vk - VK_F1));
  switch (vk) {
    case VK_UP: return Key::up;
    case VK_DOWN: return Key::down;
    case VK_LEFT: return Key::left;
    case VK_RIGHT: return Key::right;
    case VK_HOME: return Key::home;
    case VK_END: return Key::end;
    case VK_PRIOR: return Key::pageUp;
    case VK_NEXT: return Key::pageDown;
    case VK_INSERT: return Key::insert;
    case VK_DELETE: return Key::del;
    case VK_TAB:
      if (shift) return Key::shiftTab;
      break;
    case '2':
      if (ctrl && !alt) return Key::ctrl2;
      break;
    default: break;
  }
  const wchar_t c = key.uChar.UnicodeChar;
  if (c == 0) return Key::none;
  if (c < 0x80) return characterKey(static_cast<unsigned char>(c));
  const int b = unicodeToCp437(static_cast<char32_t>(c));
  return b < 0 ? Key::none : characterKey(static_cast<unsigned char>(b));
}

void toConsoleCells(const TextScreen& screen, ConsoleCells& cells) {
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& cell = screen.cell(r, c);
      CHAR_INFO& out = cells[static_cast<size_t>((r - 1) * kScreenCols + (c - 1))];
      out.Char.UnicodeChar = cell.ch == 0 ? L' ' : static_cast<wchar_t>(cp437ToUnicode(cell.ch));
      out.Attributes = static_cast<WORD>(cell.attr & 0x7F);
    }
}

namespace {

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

class WindowsConsoleFrontEnd final : public ConsoleFrontEnd {
 public:
  WindowsConsoleFrontEnd(HANDLE in, HANDLE out) : in_(in), shown_(out) {
    ::GetConsoleMode(in_, &savedInputMode_);
    screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    take();
  }

  ~WindowsConsoleFrontEnd() override {
    if (!suspended_) giveBack();
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
  }

  void present(const TextScreen& screen) override {
    if (suspended_ || screen_ == INVALID_HANDLE_VALUE) return;
    if (screen.version() != shownVersion_) {
      toConsoleCells(screen, cells_);
      SMALL_RECT area{0, 0, kScreenCols - 1, kScreenRows - 1};
      ::WriteConsoleOutputW(screen_, cells_.data(), COORD{kScreenCols, kScreenRows}, COORD{0, 0}, &area);
      const CONSOLE_CURSOR_INFO cursor{25, screen.cursorVisible() ? TRUE : FALSE};
      ::SetConsoleCursorInfo(screen_, &cursor);
      ::SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(screen.cursorCol() - 1),
                                                static_cast<SHORT>(screen.cursorRow() - 1)});
      shownVersion_ = screen.version();
    }
    if (screen.bells() != bellsRung_) {  // however many rang since, one beep
      ::MessageBeep(0xFFFFFFFF);
      bellsRung_ = screen.bells();
    }
  }

  void collectKeys(std::deque<Key>& keys) override {
    if (gone_ || suspended_) return;
    // Every record waiting is taken (releases, focus and size changes with the presses),
    // so that the input handle is not left signalled for records nobody reads.
    for (int reads = 0; reads < 16; ++reads) {
      DWORD count = 0;
      if (!::GetNumberOfConsoleInputEvents(in_, &count)) {
        gone_ = true;
        return;
      }
      if (count == 0) return;
      INPUT_RECORD records[64];
      DWORD n = 0;
      if (!::ReadConsoleInputW(in_, records, count < 64 ? count : 64, &n)) {
        gone_ = true;
        return;
      }
      for (DWORD i = 0; i < n; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const Key k = keyOfConsoleKey(records[i].Event.KeyEvent);
        if (k == Key::none) continue;
        for (WORD r = 0; r < (records[i].Event.KeyEvent.wRepeatCount > 0 ? records[i].Event.KeyEvent.wRepeatCount : 1);
             ++r)
          keys.push_back(k);
      }
    }
  }

  WaitHandle inputHandle() const override { return gone_ ? kNoWaitHandle : reinterpret_cast<WaitHandle>(in_); }

  void suspend() override {
    if (suspended_) return;
    giveBack();
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    suspended_ = false;
    take();
    shownVersion_ = std::numeric_limits<uint64_t>::max();  // everything is drawn again
  }

  bool interactive() const override { return true; }
  bool terminalGone() const override { return gone_; }

 private:
  // The front end's buffer shown, 80x25, and the keyboard raw: no echo, no line editing,
  // Ctrl-C a key like any other (Ctrl-Break stays the console's hang-up).
  void take() {
    ::SetConsoleMode(in_, ENABLE_EXTENDED_FLAGS);
    if (screen_ == INVALID_HANDLE_VALUE) return;
    const SMALL_RECT window{0, 0, kScreenCols - 1, kScreenRows - 1};
    ::SetConsoleWindowInfo(screen_, TRUE, &window);
    ::SetConsoleScreenBufferSize(screen_, COORD{kScreenCols, kScreenRows});
    ::SetConsoleActiveScreenBuffer(screen_);
  }

  void giveBack() {
    ::SetConsoleMode(in_, savedInputMode_);
    ::SetConsoleActiveScreenBuffer(shown_);
  }

  HANDLE in_;
  HANDLE shown_;  // the console's own buffer, shown before and after
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  DWORD savedInputMode_ = 0;
  ConsoleCells cells_{};
  bool suspended_ = false;
  bool gone_ = false;
  uint64_t shownVersion_ = std::numeric_limits<uint64_t>::max();
  uint64_t bellsRung_ = 0;
};

// The console, started only when it is first drawn on or read: the door may yet learn
// from the drop file that the console is the caller's line, not the sysop's.
class DeferredConsoleFrontEnd final : public ConsoleFrontEnd {
 public:
  DeferredConsoleFrontEnd(HANDLE in, HANDLE out) : in_(in), out_(out) {}
  void present(const TextScreen& screen) override { start().present(screen); }
  void collectKeys(std::deque<Key>& keys) override { start().collectKeys(keys); }
  WaitHandle inputHandle() const override {
    return real_ ? real_->inputHandle() : reinterpret_cast<WaitHandle>(in_);
  }
  void suspend() override { start().suspend(); }
  void resume() override { start().resume(); }
  bool interactive() const override { return true; }
  bool terminalGone() const override { return real_ && real_->terminalGone(); }

 private:
  ConsoleFrontEnd& start() {
    if (!real_) real_ = std::make_unique<WindowsConsoleFrontEnd>(in_, out_);
    return *real_;
  }
  HANDLE in_, out_;
  std::unique_ptr<ConsoleFrontEnd> real_;
};

}  // namespace

std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd(int inFd, int outFd, const char*) {
  const HANDLE in = reinterpret_cast<HANDLE>(::_get_osfhandle(inFd));
  const HANDLE out = reinterpret_cast<HANDLE>(::_get_osfhandle(outFd));
  if (!isConsole(in) || !isConsole(out)) return nullptr;
  return std::make_unique<WindowsConsoleFrontEnd>(in, out);
}

std::unique_ptr<ConsoleFrontEnd> makeTerminalFrontEnd() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Pipes on standard input/output (a BBS that runs the door on pipes, a test): headless.
  if (!isConsole(in) || !isConsole(out)) return nullptr;
  return std::make_unique<DeferredConsoleFrontEnd>(in, out);
}

}  // namespace grapplon::platform
