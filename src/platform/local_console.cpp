/*
 * Joins a text-screen model, the interpreter that writes to it and a key queue to a replaceable
 * front end that is never null. Device output changes only the model; it reaches the front end
 * when present is called.
 */
#include "platform/local_console.h"

namespace grapplon::platform {

namespace {
// A console always has a front end: without one it is headless.
std::unique_ptr<ConsoleFrontEnd> orHeadless(std::unique_ptr<ConsoleFrontEnd> frontEnd) {
  if (!frontEnd) return std::make_unique<HeadlessFrontEnd>();
  return frontEnd;
}
}  // namespace

LocalConsole::LocalConsole(std::unique_ptr<ConsoleFrontEnd> frontEnd)
    : ansi_(screen_), frontEnd_(orHeadless(std::move(frontEnd))) {
  screen_.setWindow(1, 23);
}

void LocalConsole::writeDevice(std::string_view bytes) { ansi_.feed(bytes); }

Key LocalConsole::readKey() {
  // The front end is asked only once the queue is empty, so keys already pushed go out first.
  if (keys_.empty()) frontEnd_->collectKeys(keys_);
  if (keys_.empty()) return Key::none;
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

bool LocalConsole::keyWaiting() {
  if (keys_.empty()) frontEnd_->collectKeys(keys_);
  return !keys_.empty();
}

void LocalConsole::pushKeys(std::string_view text) {
  // The cast keeps bytes above 127 positive where char is signed: 0xE9 arrives as 233, not -23.
  for (char c : text) keys_.push_back(characterKey(static_cast<unsigned char>(c)));
}

void LocalConsole::setFrontEnd(std::unique_ptr<ConsoleFrontEnd> frontEnd) { frontEnd_ = orHeadless(std::move(frontEnd)); }

}  // namespace grapplon::platform
