// The ANSI.SYS interpreter of the console device: bytes in, calls on the TextScreen out.
// It knows nothing of curses or of the door. The one escape-sequence recogniser reads
// the bytes; a table from a CSI's final byte to its handler acts on them; sequences it
// does not support are dropped, and parameters are bounded in number and size (the
// recogniser's bounds), so no input can make it fail or grow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/colours.h"
#include "platform/escape_sequences.h"
#include "platform/text_screen.h"

namespace grapplon::platform {

class AnsiSysInterpreter final : private EscapeHandler {
 public:
  explicit AnsiSysInterpreter(TextScreen& screen) : screen_(screen) {}
  void feed(std::string_view bytes);

  // At most this many parameters are kept; later ones are read and dropped.
  static constexpr int kMaxParams = EscapeSequence::kMaxParameters;
  // A parameter's value saturates here.
  static constexpr int kMaxParamValue = EscapeSequence::kMaxParameterValue;

 private:
  using Handler = void (AnsiSysInterpreter::*)();
  struct Entry {
    unsigned char final;
    Handler handler;
  };
  static const std::array<Entry, 14> kCsiTable;

  // What the recogniser finds.
  void plain(uint8_t b) override;
  void sequence(const EscapeSequence& s) override;
  // Parameter i of the sequence being acted on, with 0 or a missing parameter read as `dflt`.
  int param(int i, int dflt) const { return current_->param(i, dflt); }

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
  EscapeRecogniser sequences_;
  const EscapeSequence* current_ = nullptr;  // while a handler runs
  int savedRow_ = 1, savedCol_ = 1;
  Rendition rendition_;
  uint8_t lastAttribute_ = 0x07;  // what the rendition last gave the screen
};

}  // namespace grapplon::platform
