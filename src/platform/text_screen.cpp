/*
 * Keeps the cells, cursor and scrolling window in step. Bytes go from write to putChar, which acts
 * on control codes or stores a cell, and newLineInWindow chooses between stepping down and
 * scrolling. wrapPending_ delays the wrap after column 80 until another character is drawn. One
 * call may raise version_ several times, so compare it for change, not as a count of calls.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace grapplon::platform {

TextScreen::TextScreen() { cells_.fill(Cell{}); }

void TextScreen::setCell(int row, int col, Cell c) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  cells_[index(row, col)] = c;
  ++version_;
}

void TextScreen::setCursorVisible(bool v) {
  cursorVisible_ = v;
  ++version_;
}

void TextScreen::moveCursor(int row, int col) {
  row_ = std::clamp(row, 1, kScreenRows);
  col_ = std::clamp(col, 1, kScreenCols);
  wrapPending_ = false;
  ++version_;
}

void TextScreen::setWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kScreenRows);
  // Clamped against the new top, so the window keeps at least one row: 10 to 5 becomes 10 to 10.
  bottom_ = std::clamp(bottom, top_, kScreenRows);
  if (row_ < top_ || row_ > bottom_) moveCursor(std::clamp(row_, top_, bottom_), col_);
}

void TextScreen::write(std::string_view bytes) {
  for (char c : bytes) putChar(static_cast<uint8_t>(c));
}

void TextScreen::putChar(uint8_t ch) {
  switch (ch) {
    case '\r': carriageReturn(); return;
    case '\n': lineFeed(); return;
    case '\b': backspace(); return;
    case 7: ringBell(); return;
    case '\t': {
      // Stops are columns 9, 17 and so on. From column 75 the stop would be 81, so blanks fill 75
      // to 79 and the cursor rests on 80 without wrapping.
      int next = ((col_ - 1) / 8 + 1) * 8 + 1;
      while (col_ < next && col_ < kScreenCols) putChar(' ');
      return;
    }
    default: break;
  }
  if (wrapPending_) {
    wrapPending_ = false;
    col_ = 1;
    newLineInWindow();
  }
  cells_[index(row_, col_)] = Cell{ch, attr_};
  if (col_ == kScreenCols)
    wrapPending_ = true;
  else
    ++col_;
  ++version_;
}

void TextScreen::carriageReturn() {
  col_ = 1;
  wrapPending_ = false;
  ++version_;
}

void TextScreen::lineFeed() {
  // Without this, a line feed after column 80 would move down twice, once now and once at the next
  // character.
  wrapPending_ = false;
  newLineInWindow();
  ++version_;
}

void TextScreen::newLineInWindow() {
  // A cursor moved below the window steps down without scrolling, and stays put on row 25.
  if (row_ == bottom_)
    scrollWindowUp(1);
  else if (row_ < kScreenRows)
    ++row_;
}

void TextScreen::backspace() {
  wrapPending_ = false;
  if (col_ > 1) --col_;
  ++version_;
}

void TextScreen::putAt(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  for (char c : text) {
    if (col > kScreenCols) break;
    // Columns left of the screen are skipped but counted: from column -1, the third character
    // lands in column 1.
    if (col >= 1) cells_[index(row, col)] = Cell{static_cast<uint8_t>(c), attr};
    ++col;
  }
  ++version_;
}

void TextScreen::fillRows(int top, int bottom, uint8_t attr) {
  top = std::max(top, 1);
  bottom = std::min(bottom, kScreenRows);
  for (int r = top; r <= bottom; ++r)
    for (int c = 1; c <= kScreenCols; ++c) cells_[index(r, c)] = Cell{' ', attr};
  ++version_;
}

void TextScreen::clearWindow() {
  fillRows(top_, bottom_, attr_);
  moveCursor(top_, 1);
}

void TextScreen::clearAll() {
  fillRows(1, kScreenRows, attr_);
  moveCursor(1, 1);
}

void TextScreen::clearToEndOfLine() {
  // With a wrap pending the cursor is still on column 80, so the character just written there is
  // blanked.
  for (int c = col_; c <= kScreenCols; ++c) cells_[index(row_, c)] = Cell{' ', attr_};
  ++version_;
}

void TextScreen::scrollWindowUp(int lines) {
  lines = std::min(lines, bottom_ - top_ + 1);  // more than the window's height clears it
  for (int n = 0; n < lines; ++n) {
    // Top row first, so each row is copied before it is overwritten.
    for (int r = top_; r < bottom_; ++r)
      for (int c = 1; c <= kScreenCols; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
    for (int c = 1; c <= kScreenCols; ++c) cells_[index(bottom_, c)] = Cell{' ', attr_};
  }
  ++version_;
}

std::array<uint16_t, kScreenRows * kScreenCols> TextScreen::words() const {
  std::array<uint16_t, kScreenRows * kScreenCols> w{};
  for (size_t i = 0; i < cells_.size(); ++i)
    w[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
  return w;
}

// Replaces the cells alone; cursor, window, current attribute and any pending wrap stay as they
// were.
void TextScreen::setWords(const std::array<uint16_t, kScreenRows * kScreenCols>& words) {
  for (size_t i = 0; i < cells_.size(); ++i)
    cells_[i] = Cell{static_cast<uint8_t>(words[i] & 0xFF), static_cast<uint8_t>(words[i] >> 8)};
  ++version_;
}

}  // namespace grapplon::platform
