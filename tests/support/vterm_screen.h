// A real terminal emulator (libvterm) as the oracle for what the caller sees: feed it the
// bytes the door sent and read back rows, characters and colours.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace grapplon::testing {

class VtermScreen {
 public:
  // A terminal of rows x cols. The bytes fed are CP437; they are shown as a host that
  // turns CP437 into UTF-8 for its caller would show them.
  explicit VtermScreen(int rows = 24, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view cp437Bytes);
  // Feeds bytes already in UTF-8 (a /UTF8 door's output).
  void feedUtf8(std::string_view utf8);

  // Row r (1-based) as UTF-8 text, trailing blanks cut.
  std::string row(int r) const;
  // The character at (r, c) as a Unicode code point (0 for an empty cell).
  char32_t charAt(int r, int c) const;
  // The PC colour (0-15) of the cell's foreground (bold lifts 0-7 to 8-15) and background;
  // -1 for the terminal's default.
  int foreground(int r, int c) const;
  int background(int r, int c) const;
  bool blinking(int r, int c) const;
  int cursorRow() const;
  int cursorCol() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace grapplon::testing
