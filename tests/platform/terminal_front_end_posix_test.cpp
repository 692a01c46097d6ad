#include "platform/terminal_front_end.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/local_console.h"
#include "support/bytes.h"
#include "support/vterm_screen.h"

namespace grapplon::platform {
namespace {

// A pseudo-terminal of rows x cols with the front end on its slave side; what the front
// end draws is collected from the master side by a reader thread (a full redraw may not
// fit the pty's buffer).
class PtyTerminal {
 public:
  PtyTerminal(int rows, int cols, const char* type = "xterm-256color") {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    reader_ = std::thread([this] { readLoop(); });
    oldLocale_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    frontEnd_ = makeTerminalFrontEnd(slave_, slave_, type);
  }
  ~PtyTerminal() {
    frontEnd_.reset();
    std::setlocale(LC_CTYPE, oldLocale_.c_str());
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  ConsoleFrontEnd* frontEnd() { return frontEnd_.get(); }
  // The sysop's terminal goes away (its window is closed).
  void hangUp() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    ::close(master_);
    master_ = -1;
  }
  std::unique_ptr<ConsoleFrontEnd> release() { return std::move(frontEnd_); }

  // Everything drawn since the last call. A present() has written all its bytes when it
  // returns, but the pty hands them to the master side later: a mark written after them
  // on the slave side arrives after the last of them, and the wait is for the mark.
  std::string drawn() {
    static const std::string kMark = "\x01drawn so far\x01";
    if (::write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) return {};
    std::unique_lock lock(mutex_);
    size_t at = std::string::npos;
    arrived_.wait_for(lock, std::chrono::seconds(30),
                      [&] { return (at = out_.find(kMark)) != std::string::npos; });
    EXPECT_NE(at, std::string::npos) << "the pty never passed the mark on";
    if (at == std::string::npos) return std::exchange(out_, {});
    std::string before = out_.substr(0, at);
    out_.erase(0, at + kMark.size());
    return before;
  }

  // Sends bytes as the sysop's keyboard would and waits until the front end can read them.
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
  }

 private:
  void readLoop() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      {
        std::lock_guard lock(mutex_);
        out_.append(buf, static_cast<size_t>(n));
      }
      arrived_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string out_;
  std::string oldLocale_;
  std::unique_ptr<ConsoleFrontEnd> frontEnd_;
};

#ifdef GRAPPLON_HAVE_VTERM

// The model as a terminal emulator shows what the front end drew, cell by cell.
void expectSameScreen(const TextScreen& model, const testing::VtermScreen& term, int rows, int cols) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = model.cell(r, c);
      const char32_t want = cell.ch == 0 || cell.ch == ' ' ? 0 : cp437ToUnicode(cell.ch);
      char32_t got = term.charAt(r, c);
      if (got == ' ') got = 0;
      ASSERT_EQ(got, want) << r << "," << c;
      if (want != 0 || attributeBackground(cell.attr) != 0) {
        ASSERT_EQ(term.background(r, c), attributeBackground(cell.attr)) << r << "," << c;
      }
      if (want != 0) {
        ASSERT_EQ(term.foreground(r, c), attributeForeground(cell.attr)) << r << "," << c;
        ASSERT_EQ(term.blinking(r, c), attributeBlink(cell.attr)) << r << "," << c;
      }
    }
}

TEST(TerminalFrontEnd, DrawsTheModelInColourAsATerminalShowsIt) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  EXPECT_TRUE(pty.frontEnd()->interactive());
  TextScreen s;
  s.putAt(1, 1, "Hello", textAttribute(12, 0));
  s.putAt(2, 3, "\xc9\xcd\xcd\xbb Box", textAttribute(15, 1));
  s.putAt(3, 1, "blink", textAttribute(14 + 16, 4));
  s.putAt(5, 10, "x", textAttribute(0, 7));
  s.putAt(7, 1, "\x01\x03\xdb\xb0", textAttribute(2, 0));
  s.putAt(24, 1, std::string(80, ' '), textAttribute(0, 7));
  s.putAt(24, 2, "Status", textAttribute(0, 7));
  s.putAt(25, 79, "ok", textAttribute(11, 3));
  s.moveCursor(10, 20);
  pty.frontEnd()->present(s);
  testing::VtermScreen term(25, 80);
  term.feedUtf8(pty.drawn());
  expectSameScreen(s, term, 25, 80);
  EXPECT_EQ(term.row(2), "  ╔══╗ Box");
  EXPECT_EQ(term.cursorRow(), 10);
  EXPECT_EQ(term.cursorCol(), 20);
}

TEST(TerminalFrontEnd, DrawsOnlyWhenTheModelChanged) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  TextScreen s;
  s.putAt(1, 1, "one", 0x07);
  testing::VtermScreen term(25, 80);
  pty.frontEnd()->present(s);
  term.feedUtf8(pty.drawn());
  pty.frontEnd()->present(s);
  EXPECT_EQ(pty.drawn(), "");
  s.putAt(4, 4, "two", 0x0A);
  pty.frontEnd()->present(s);
  const std::string update = pty.drawn();
  EXPECT_LT(update.size(), 100u) << "only the change is sent";
  term.feedUtf8(update);
  expectSameScreen(s, term, 25, 80);
}

TEST(TerminalFrontEnd, SmallerTerminalIsClipped) {
  PtyTerminal pty(10, 40);
  ASSERT_NE(pty.frontEnd(), nullptr);
  TextScreen s;
  for (int r = 1; r <= kScreenRows; ++r) s.putAt(r, 1, std::string(kScreenCols, static_cast<char>('A' + r % 26)), 0x1E);
  s.moveCursor(23, 70);  // off the small terminal: hidden
  pty.frontEnd()->present(s);
  testing::VtermScreen term(10, 40);
  const std::string drawn = pty.drawn();
  term.feedUtf8(drawn);
  expectSameScreen(s, term, 10, 40);
  EXPECT_NE(drawn.find("\x1b[?25l"), std::string::npos) << testing::visible(drawn);
}

TEST(TerminalFrontEnd, NewBellsSoundOnce) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  TextScreen s;
  s.ringBell();
  s.ringBell();
  pty.frontEnd()->present(s);
  const std::string first = pty.drawn();
  EXPECT_EQ(std::count(first.begin(), first.end(), '\x07'), 1) << testing::visible(first);
  pty.frontEnd()->present(s);
  EXPECT_EQ(pty.drawn().find('\x07'), std::string::npos);
}

TEST(TerminalFrontEnd, ResumeAfterAShellDrawsEverythingAgain) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  TextScreen s;
  s.putAt(12, 30, "before the shell", 0x0E);
  pty.frontEnd()->present(s);
  pty.drawn();
  pty.frontEnd()->suspend();
  pty.drawn();
  s.putAt(13, 30, "while away", 0x0B);
  pty.frontEnd()->present(s);  // the shell has the terminal: nothing is drawn
  EXPECT_EQ(pty.drawn().find("while"), std::string::npos);
  pty.frontEnd()->resume();
  pty.frontEnd()->present(s);
  testing::VtermScreen term(25, 80);
  term.feedUtf8(pty.drawn());
  expectSameScreen(s, term, 25, 80);
}

#endif  // GRAPPLON_HAVE_VTERM

TEST(TerminalFrontEnd, KeysFromTheTerminalArePcKeys) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  std::deque<Key> keys;
  pty.type("a\r\x1bOP\x1b[A\x1bx\x7f");
  pty.frontEnd()->collectKeys(keys);
  EXPECT_EQ(keys, (std::deque<Key>{characterKey('a'), characterKey('\r'), Key::f1, Key::up, Key::altX,
                                    characterKey('\b')}));
  keys.clear();
  pty.type("\x1b");
  pty.frontEnd()->collectKeys(keys);  // waits the ESC's moment, no longer
  EXPECT_EQ(keys, (std::deque<Key>{characterKey(0x1b)}));
  keys.clear();
  pty.frontEnd()->collectKeys(keys);
  EXPECT_TRUE(keys.empty());
}

TEST(TerminalFrontEnd, AConsoleReadsItsKeysAndWaitsOnItsDescriptor) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  const auto fd = pty.frontEnd()->inputHandle();
  EXPECT_GE(fd, 0);
  LocalConsole console(pty.release());
  EXPECT_EQ(console.inputHandle(), fd);
  EXPECT_EQ(console.readKey(), Key::none);
  pty.type("\x1b[20~z");
  EXPECT_EQ(console.readKey(), Key::f9);
  EXPECT_EQ(console.readKey(), characterKey('z'));
  EXPECT_EQ(console.readKey(), Key::none);
}

TEST(TerminalFrontEnd, AClosedTerminalIsNoLongerWatched) {
  PtyTerminal pty(25, 80);
  ASSERT_NE(pty.frontEnd(), nullptr);
  pty.hangUp();
  std::deque<Key> keys;
  pty.frontEnd()->collectKeys(keys);
  EXPECT_TRUE(keys.empty());
  // A hung-up descriptor is always "ready": left in the wait, it would keep the door busy.
  EXPECT_EQ(pty.frontEnd()->inputHandle(), kNoWaitHandle);
  TextScreen s;
  s.putAt(1, 1, "nobody sees this", 0x07);
  pty.frontEnd()->present(s);  // and drawing on it does no harm
}

TEST(TerminalFrontEnd, NoTerminalNoFrontEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(makeTerminalFrontEnd(fds[0], fds[1], "no-such-terminal-type"), nullptr);
  ::close(fds[0]);
  ::close(fds[1]);
  LocalConsole console(nullptr);  // a front end that could not start: headless
  EXPECT_FALSE(console.frontEnd().interactive());
  EXPECT_EQ(console.readKey(), Key::none);
}

}  // namespace
}  // namespace grapplon::platform
