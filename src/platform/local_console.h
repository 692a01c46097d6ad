// The sysop's local console: the text-screen model, the ANSI.SYS interpreter behind the
// console device "CONS:", the key queue, and a front end that shows the model and reads
// the keyboard (a real terminal through ncursesw, or headless). Keys come out named
// (platform/keys.h): a character, or one of the PC's extended keys.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ansi_sys.h"
#include "platform/keys.h"
#include "platform/text_screen.h"
#include "platform/wait.h"

namespace grapplon::platform {

// What shows the model and reads the keyboard. Only this part is virtual.
class ConsoleFrontEnd {
 public:
  virtual ~ConsoleFrontEnd() = default;
  // Brings what the sysop sees up to date with the model (called before every wait).
  virtual void present(const TextScreen& screen) = 0;
  // Appends every key the keyboard has ready; never blocks.
  virtual void collectKeys(std::deque<Key>& keys) = 0;
  // The handle a wait watches for a key, or kNoWaitHandle.
  virtual WaitHandle inputHandle() const { return kNoWaitHandle; }
  // Hands the terminal to a child program (the sysop's shell) and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
  // True for a real terminal the sysop sits at; false for the headless console.
  virtual bool interactive() const { return false; }
  // True once the terminal has gone away (its reads gave EOF or EIO, or it hung up),
  // whether or not any signal said so. A headless console never has one to lose.
  virtual bool terminalGone() const { return false; }
  // True while someone can see what present shows (a terminal, a watching monitor), so
  // that what is drawn only for the eye (the status block's clock) is due on time.
  virtual bool screenSeen() const { return true; }
};

// The model alone: nothing is drawn, keys come only from pushKey.
class HeadlessFrontEnd final : public ConsoleFrontEnd {
 public:
  void present(const TextScreen&) override {}
  void collectKeys(std::deque<Key>&) override {}
  bool screenSeen() const override { return false; }
};

class LocalConsole {
 public:
  explicit LocalConsole(std::unique_ptr<ConsoleFrontEnd> frontEnd = std::make_unique<HeadlessFrontEnd>());

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // The console device "CONS:": bytes go through the ANSI.SYS interpreter.
  void writeDevice(std::string_view bytes);
  // Plain output at the cursor in the current colour (no ANSI interpretation).
  void write(std::string_view text) { screen_.write(text); }
  void newLine() { screen_.write("\r\n"); }
  void setColour(int foreground, int background) { screen_.setColour(foreground, background); }
  void locate(int row, int col) { screen_.moveCursor(row, col); }
  void showCursor(bool visible) { screen_.setCursorVisible(visible); }
  // Limits local output to rows top..bottom (1-23 normally, 1-25 for the status block).
  void setWindow(int top, int bottom) { screen_.setWindow(top, bottom); }
  // Clears the output window to blanks in the current colour; the cursor goes to its top left.
  void clear() { screen_.clearWindow(); }
  void beep() { screen_.ringBell(); }

  // The next key, Key::none when none is waiting.
  Key readKey();
  bool keyWaiting();
  // Puts a key at the end of the queue (tests, the headless console, a remote monitor).
  void pushKey(Key key) { keys_.push_back(key); }
  // Typed text as keys, one per character.
  void pushKeys(std::string_view text);

  WaitHandle inputHandle() const { return frontEnd_->inputHandle(); }
  bool terminalGone() const { return frontEnd_->terminalGone(); }
  bool screenSeen() const { return frontEnd_->screenSeen(); }
  void present() { frontEnd_->present(screen_); }
  ConsoleFrontEnd& frontEnd() { return *frontEnd_; }
  void setFrontEnd(std::unique_ptr<ConsoleFrontEnd> frontEnd);

 private:
  TextScreen screen_;
  AnsiSysInterpreter ansi_;
  std::deque<Key> keys_;
  std::unique_ptr<ConsoleFrontEnd> frontEnd_;
};

}  // namespace grapplon::platform
