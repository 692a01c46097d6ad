// The ANSI.SYS interpreter of the console device: bytes in, calls on the TextScreen out.
// It knows nothing of curses or of the door. Sequences it does not support are ignored.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace grapplon::platform {

class AnsiSysInterpreter {
 public:
  explicit AnsiSysInterpreter(TextScreen& screen) : screen_(screen) {}
  void feed(std::string_view bytes);

 private:
  enum class State { ground, escape, csi };
  void onByte(unsigned char b);
  void dispatch(unsigned char final);

  TextScreen& screen_;
  State state_ = State::ground;
  std::string params_;
  int savedRow_ = 1, savedCol_ = 1;
};

}  // namespace grapplon::platform
