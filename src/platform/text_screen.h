// The model of the PC text screen the sysop sees: 80x25 cells of a CP437 character and an
// attribute byte, a cursor, and an output window (rows 1-23 or all 25) that scrolls within
// itself. It is the only thing that changes cells; the ANSI.SYS interpreter and the front
// ends only call it or read it. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace grapplon::platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// The attribute byte of a PC text cell: background x 16, plus 128 when the foreground is
// 16 or more (blinking), plus the foreground's low four bits.
constexpr uint8_t textAttribute(int foreground, int background) {
  return static_cast<uint8_t>(((background & 7) << 4) | (foreground >= 16 ? 0x80 : 0) |
                              (foreground & 15));
}
constexpr int attributeForeground(uint8_t attr) { return attr & 15; }
constexpr int attributeBackground(uint8_t attr) { return (attr >> 4) & 7; }
constexpr bool attributeBlink(uint8_t attr) { return (attr & 0x80) != 0; }

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  TextScreen();

  // The cell at (row, col); a blank one for a position off the screen.
  const Cell& cell(int row, int col) const {
    static constexpr Cell kOffScreen{};
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return kOffScreen;
    return cells_[index(row, col)];
  }
  void setCell(int row, int col, Cell c);

  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool v);
  // Moves the cursor, clamped to the screen.
  void moveCursor(int row, int col);

  uint8_t attribute() const { return attr_; }
  void setAttribute(uint8_t attr) { attr_ = attr; }
  void setColour(int foreground, int background) { attr_ = textAttribute(foreground, background); }

  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }
  // Limits scrolling output to rows top..bottom; the cursor is moved inside when outside.
  void setWindow(int top, int bottom);

  // Teletype output at the cursor in the current attribute: CR, LF, BS, BEL and TAB act
  // as on the PC's console; every other byte is drawn. A character written in column 80
  // leaves the cursor there with a wrap pending, so filling the last cell of the window
  // never scrolls it; the next character wraps first. LF at the window's bottom scrolls
  // the window.
  void write(std::string_view bytes);
  void putChar(uint8_t ch);
  void carriageReturn();
  void lineFeed();
  void backspace();

  // Writes cells directly from (row, col) in `attr`, clipped at column 80; the cursor
  // does not move and nothing scrolls.
  void putAt(int row, int col, std::string_view text, uint8_t attr);
  // Fills rows top..bottom, all columns, with blanks in `attr`.
  void fillRows(int top, int bottom, uint8_t attr);
  // Clears the window in the current attribute and homes the cursor to its top left.
  void clearWindow();
  // Clears all 25 rows in the current attribute and homes the cursor to row 1, column 1.
  void clearAll();
  // Clears from the cursor to the end of its row in the current attribute.
  void clearToEndOfLine();
  void scrollWindowUp(int lines = 1);

  // How many bells were rung; the front end sounds the new ones.
  uint64_t bells() const { return bells_; }
  void ringBell() { ++bells_; ++version_; }
  // Goes up with every change, so a front end knows when to redraw.
  uint64_t version() const { return version_; }

  // The 80x25 cells as 16-bit words (character low byte, attribute high byte), row order.
  std::array<uint16_t, kScreenRows * kScreenCols> words() const;
  void setWords(const std::array<uint16_t, kScreenRows * kScreenCols>& words);

 private:
  static int index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
  void newLineInWindow();

  std::array<Cell, kScreenRows * kScreenCols> cells_{};
  int row_ = 1, col_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = kScreenRows;
  uint64_t bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace grapplon::platform
