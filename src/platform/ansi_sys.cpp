#include "platform/ansi_sys.h"

// Placeholder until the full interpreter lands: text passes straight to the screen.
namespace grapplon::platform {

void AnsiSysInterpreter::feed(std::string_view bytes) {
  for (char c : bytes) onByte(static_cast<unsigned char>(c));
}

void AnsiSysInterpreter::onByte(unsigned char b) { screen_.putChar(b); }

void AnsiSysInterpreter::dispatch(unsigned char) {}

}  // namespace grapplon::platform
