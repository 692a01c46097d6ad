// The ANSI.SYS interpreter of the console device: bytes in, calls on the TextScreen out.
// It knows nothing of curses or of the door. It is a small state machine (plain text,
// after ESC, inside ESC [) with a table from a sequence's final byte to its handler;
// sequences it does not support are dropped, and parameters are bounded in number and
// size, so no input can make it fail or grow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/colours.h"
#include "platform/text_screen.h"

namespace grapplon::platform {

class AnsiSysInterpreter {
 public:
  explicit AnsiSysInterpreter(TextScreen& screen) : screen_(screen) {}
  void feed(std::string_view bytes);

  // At most this many parameters are kept; later ones are read and dropped.
  static constexpr int kMaxParams = 16;
  // A parameter's value saturates here.
  static constexpr int kMaxParamValue = 9999;

 private:
  enum class State { ground, escape, csi, csiIgnore };
  using Handler = void (AnsiSysInterpreter::*)();
  struct Entry {
    unsigned char final;
    Handler handler;
  };
  static const std::array<Entry, 14> kCsiTable;

  void onByte(unsigned char b);
  void onCsiByte(unsigned char b);
  void dispatch(unsigned char final);
  void resetParams();
  // Parameter i, with 0 or a missing parameter read as `dflt`.
  int param(int i, int dflt) const;

  void cursorPosition();
  void cursorUp();
  void cursorDown();
  void cursorForward();
  void cursorBack();
  void saveCursor();
  void restoreCursor();
  void eraseDisplay();
  void eraseLine();
  void selectGraphicRendition();
  void ignore() {}

  // The SGR state behind the screen's attribute.
  struct Rendition {
    int foreground = pc::kWhite, background = pc::kBlack;  // PC colours 0-7
    bool bright = false, blink = false, reverse = false, concealed = false;
  };
  uint8_t attributeOf(const Rendition& r) const;

  TextScreen& screen_;
  State state_ = State::ground;
  std::array<int, kMaxParams> params_{};
  int paramCount_ = 0;     // parameters started so far (may exceed kMaxParams)
  bool paramOpen_ = false; // digits or ';' seen for the current parameter
  bool privateMode_ = false;
  int savedRow_ = 1, savedCol_ = 1;
  Rendition rendition_;
  uint8_t lastAttribute_ = 0x07;  // what the rendition last gave the screen
};

}  // namespace grapplon::platform
