// The lean line: an output stage for an ANSI caller that keeps a model of what the
// caller's terminal shows (the cells of rows 1-24, the cursor, the colours) and sends
// only what changes it. The door's own byte stream goes in unchanged; what comes out
// leaves the caller's screen as that stream would leave it at every moment the door
// settles the line (before each wait), cell for cell and cursor: the differences of the
// screen since the last wait, each cell reached by the shortest move, in the shortest
// change of colour, runs of blanks at a row's end as one erase.
//
// What the model cannot be sure of is never guessed: a step whose effect differs between
// terminals (a line feed that may scroll, a move after a character in column 80, a
// sequence the model does not follow) goes out as it came, after everything before it,
// and what it may have touched is no longer known, so it is sent whole the next time.
// A clear goes out at once and starts the model again. Pure: bytes in, bytes out.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace grapplon::display {

class LeanLine {
 public:
  static constexpr int kRows = 24;
  static constexpr int kCols = 80;

  // Takes the door's bytes; appends to `out` what must go to the caller now (for most
  // output nothing: it waits for settle()).
  void write(std::string_view exact, std::string& out);
  // Before a wait: the caller's cells and cursor brought to what the door's stream shows.
  void settle(std::string& out);
  // Before the line is left to someone else (the end of the session): the colours too.
  void settleAll(std::string& out);
  // The door can no longer be sure what the caller's terminal shows: everything so far
  // is settled, and then nothing of the terminal is known, so the next output goes out
  // whole (the colours it asks for set afresh too).
  void forget(std::string& out);
  // Bytes the door passes on without knowing what they do (a screen file): everything
  // so far settled, `bytes` as they are, and nothing known after them.
  void asItIs(std::string_view bytes, std::string& out);

 private:
  // Colours as the door sets them: -1 is the terminal's default.
  struct Pen {
    int8_t fg = -1, bg = -1;
    bool bold = false, blink = false;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    unsigned char ch = ' ';
    Pen pen;
    bool known = false;
  };
  // Where the next character goes. `edge`: a character was just written in column 80;
  // a terminal then either waits to wrap or has wrapped already, so only an absolute
  // move or another character (which lands at the start of the next row on both kinds)
  // is sure.
  struct Cursor {
    int row = 1, col = 1;
    bool known = false;
    bool edge = false;
    bool operator==(const Cursor&) const = default;
  };
  struct Terminal {
    std::array<std::array<Cell, kCols>, kRows> cells{};
    Cursor cursor;
    Pen pen;
    bool penKnown = false;
  };

  // The door's stream, parsed.
  void character(unsigned char ch, std::string& out);
  void control(unsigned char byte, std::string& out);
  void sequence(std::string_view seq, std::string& out);
  void colours(std::string_view params, std::string_view seq, std::string& out);

  // What an unsure step leaves unknown.
  enum Unsure : unsigned { kCursor = 1, kColours = 2, kCells = 4 };
  // Settles everything (the colours too unless `colours` is false: a bell, a status
  // request), sends `bytes` as they are, and forgets what they may change.
  void asItCame(std::string_view bytes, unsigned unsure, std::string& out, bool colours = true);

  // The differences of the cells, then the cursor.
  void sendCells(std::string& out);
  void sendRow(int row, std::string& out);
  void sendCursor(std::string& out);
  void sendColours(std::string& out);
  // Appends the shortest way from the terminal's cursor to (row, col); moves `have_`.
  void moveTo(int row, int col, std::string& out);
  // Appends the colour change from the terminal's pen to one that shows `want` (for a
  // blank: any pen with its background and blink); updates `have_`.
  void penFor(const Cell& want, std::string& out);
  void putCell(int row, int col, std::string& out);

  Cell& wantAt(int row, int col) { return want_.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)]; }
  Cell& haveAt(int row, int col) { return have_.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)]; }
  void markRow(int row) { dirty_.set(static_cast<size_t>(row - 1)); }

  // What the door's stream has made of the caller's screen, and what the caller's
  // terminal has been sent. They differ only in what settle() has still to send.
  Terminal want_, have_;
  std::bitset<kRows> dirty_;
  std::string partial_;  // an escape sequence not yet complete
};

}  // namespace grapplon::display
