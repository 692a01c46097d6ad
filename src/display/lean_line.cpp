#include "display/lean_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <vector>

namespace grapplon::display {

namespace {

constexpr unsigned char kEscape = 0x1b;
// An escape sequence longer than this is no sequence the door sends: it goes out as it
// came, and the model forgets what it might have done.
constexpr size_t kLongestSequence = 64;

bool blank(unsigned char ch) { return ch == ' '; }

std::string number(int n) { return std::to_string(n); }

// The parameters of a control sequence as numbers (an empty one is 0); nothing when they
// hold anything but digits and ';' (a private mode, a sub-parameter).
std::optional<std::vector<int>> numbers(std::string_view params) {
  std::vector<int> out;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(params.find(';', at), params.size());
    const std::string_view p = params.substr(at, end - at);
    int v = 0;
    if (!p.empty()) {
      if (p.size() > 4) return std::nullopt;
      auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
      if (ec != std::errc() || ptr != p.data() + p.size()) return std::nullopt;
    }
    out.push_back(v);
    if (end == params.size()) return out;
    at = end + 1;
  }
}

}  // namespace

// ---- the door's stream

void LeanLine::write(std::string_view exact, std::string& out) {
  for (char byte : exact) {
    const auto b = static_cast<unsigned char>(byte);
    if (!partial_.empty()) {
      partial_ += static_cast<char>(b);
      const bool csi = partial_.size() > 2 && partial_[1] == '[';
      if (partial_.size() == 2) {
        // ESC [ opens a control sequence; ESC and an intermediate byte go on.
        if (b == '[' || (b >= 0x20 && b <= 0x2f)) continue;
      } else if (csi ? (b >= 0x20 && b <= 0x3f) : (b >= 0x20 && b <= 0x2f)) {
        if (partial_.size() <= kLongestSequence) continue;
      }
      const bool complete = b >= (csi ? 0x40 : 0x30) && b <= 0x7e && partial_.size() <= kLongestSequence;
      const std::string seq = std::move(partial_);
      partial_.clear();
      if (complete) sequence(seq, out);
      else asItCame(seq, kCursor | kColours | kCells, out);
      continue;
    }
    if (b == kEscape) {
      partial_.assign(1, static_cast<char>(b));
    } else if (b >= 32 && b != 127) {
      character(b, out);
    } else {
      control(b, out);
    }
  }
}

void LeanLine::character(unsigned char ch, std::string& out) {
  Cursor& c = want_.cursor;
  if (!c.known || !want_.penKnown || (c.edge && c.row == kRows)) {
    // Where it lands (or, after column 80 of the last row, whether the screen scrolls)
    // is not known.
    asItCame(std::string(1, static_cast<char>(ch)), kCursor | kCells, out);
    return;
  }
  if (c.edge) {
    // Past column 80 every terminal goes on at the start of the next row.
    c = {c.row + 1, 1, true, false};
  }
  wantAt(c.row, c.col) = {ch, want_.pen, true};
  markRow(c.row);
  if (c.col < kCols) ++c.col;
  else c.edge = true;
}

void LeanLine::control(unsigned char byte, std::string& out) {
  Cursor& c = want_.cursor;
  const bool sure = c.known && !c.edge;
  const std::string b(1, static_cast<char>(byte));
  switch (byte) {
    case 7:  // the bell: in its place among what went before
      asItCame(b, 0, out, false);
      return;
    case 8:
      if (sure && c.col > 1) --c.col;
      else asItCame(b, kCursor, out);
      return;
    case 13:
      if (sure) c.col = 1;
      else asItCame(b, kCursor, out);
      return;
    case 10:
      // A line feed on the last row scrolls (the rows of the door's scroll region, or
      // the whole of a terminal without one): what the rows hold then is not known.
      if (sure && c.row < kRows) ++c.row;
      else asItCame(b, kCursor | kCells, out);
      return;
    default:  // a form feed, a tab, NUL, DEL ...: shown differently by different terminals
      asItCame(b, kCursor | kCells, out);
      return;
  }
}

void LeanLine::sequence(std::string_view seq, std::string& out) {
  constexpr unsigned kAll = kCursor | kColours | kCells;
  if (seq.size() == 2) {
    // Saving the cursor changes nothing; restoring it (and the colours saved with it)
    // is taken as unknown, with the margins set in between.
    if (seq[1] == '7') asItCame(seq, 0, out);
    else if (seq[1] == '8') asItCame(seq, kCursor | kColours, out);
    else asItCame(seq, kAll, out);
    return;
  }
  if (seq[1] != '[') {
    asItCame(seq, kAll, out);
    return;
  }
  const char final = seq.back();
  const std::string_view params = seq.substr(2, seq.size() - 3);
  const auto p = numbers(params);
  if (!p) {
    asItCame(seq, kAll, out);
    return;
  }
  Cursor& c = want_.cursor;
  const bool sure = c.known && !c.edge;
  const int first = (*p)[0];
  const int count = first == 0 ? 1 : first;
  switch (final) {
    case 'H':
    case 'f': {
      const int row = std::max(1, first), col = std::max(1, p->size() > 1 ? (*p)[1] : 1);
      if (p->size() <= 2 && row <= kRows && col <= kCols) c = {row, col, true, false};
      else asItCame(seq, kCursor, out);
      return;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      // A move stops at the edge of the screen; one down past row 24 depends on the
      // terminal's height and margins.
      int row = c.row, col = c.col;
      if (final == 'A') row = std::max(1, row - count);
      else if (final == 'B') row += count;
      else if (final == 'C') col = std::min(kCols, col + count);
      else col = std::max(1, col - count);
      if (sure && p->size() == 1 && row <= kRows) c = {row, col, true, false};
      else asItCame(seq, kCursor, out);
      return;
    }
    case 'K':
      // An erase to the end of the row in the current background. (Blinking colours
      // erase differently from terminal to terminal.)
      if (sure && p->size() == 1 && first == 0 && want_.penKnown && !want_.pen.blink) {
        for (int col = c.col; col <= kCols; ++col) wantAt(c.row, col) = {' ', want_.pen, true};
        markRow(c.row);
      } else {
        asItCame(seq, kCursor | kCells, out);
      }
      return;
    case 'J':
      // A clear goes out at once, and the model starts again from the blank screen.
      // Some terminals home the cursor, others leave it.
      if (p->size() == 1 && first == 2 && want_.penKnown && !want_.pen.blink) {
        asItCame(seq, kCursor, out);
        for (auto* t : {&want_, &have_})
          for (auto& row : t->cells) row.fill({' ', want_.pen, true});
        dirty_.reset();
      } else {
        asItCame(seq, kAll, out);
      }
      return;
    case 'm':
      colours(params, seq, out);
      return;
    case 'n':  // a status request (the cursor-position report): the screen stays
      asItCame(seq, 0, out, false);
      return;
    default:
      asItCame(seq, kAll, out);
      return;
  }
}

void LeanLine::colours(std::string_view params, std::string_view seq, std::string& out) {
  const auto p = numbers(params);
  Pen pen = want_.pen;
  bool known = want_.penKnown;
  bool followed = p.has_value();
  if (followed) {
    for (int v : *p) {
      if (v == 0) {
        pen = {};
        known = true;
      } else if (!known) {
        followed = false;
      } else if (v == 1) {
        pen.bold = true;
      } else if (v == 5) {
        pen.blink = true;
      } else if (v >= 30 && v <= 37) {
        pen.fg = static_cast<int8_t>(v - 30);
      } else if (v >= 40 && v <= 47) {
        pen.bg = static_cast<int8_t>(v - 40);
      } else {
        followed = false;  // underline, reverse, the 16-colour forms …: not followed
      }
      if (!followed) break;
    }
  }
  if (!followed) {
    asItCame(seq, kColours, out);
    return;
  }
  want_.pen = pen;
  want_.penKnown = true;
}

void LeanLine::asItCame(std::string_view bytes, unsigned unsure, std::string& out, bool colours) {
  if (colours) settleAll(out);
  else settle(out);
  out.append(bytes);
  if (want_.cursor.edge && (unsure & kCells)) unsure |= kCursor;
  for (auto* t : {&want_, &have_}) {
    if (unsure & kCursor) t->cursor = {};
    if (unsure & kColours) t->penKnown = false;
    if (unsure & kCells)
      for (auto& row : t->cells)
        for (auto& cell : row) cell.known = false;
  }
}

// ---- what the caller's terminal is sent

void LeanLine::settle(std::string& out) {
  sendCells(out);
  sendCursor(out);
}

void LeanLine::settleAll(std::string& out) {
  settle(out);
  sendColours(out);
}

void LeanLine::forget(std::string& out) {
  settleAll(out);
  // The door's own stream still says which colours it has set; the terminal's are what
  // is not known.
  const Pen pen = want_.pen;
  const bool penKnown = want_.penKnown;
  want_ = have_ = Terminal{};
  want_.pen = pen;
  want_.penKnown = penKnown;
  dirty_.reset();
}

void LeanLine::asItIs(std::string_view bytes, std::string& out) {
  asItCame(partial_ + std::string(bytes), kCursor | kColours | kCells, out);
  partial_.clear();
}

namespace {

// What a cell shows: a blank shows only its background (and, on terminals that take
// blinking as a bright background, its blink); anything else its character and colours.
bool shows(const auto& want, const auto& have) {
  if (!want.known || !have.known) return false;
  if (blank(want.ch) && blank(have.ch)) return want.pen.bg == have.pen.bg && want.pen.blink == have.pen.blink;
  return want.ch == have.ch && want.pen == have.pen;
}

// The shortest colour change from `from` (nothing: not known) to `to`, using only what
// every ANSI terminal takes: 0 (back to the default), 1, 5, 30-37, 40-47.
template <typename Pen>
std::string penChange(const Pen* from, const Pen& to) {
  auto add = [](std::string& s, const std::string& v) { s += (s.empty() ? "" : ";") + v; };
  std::string reset = "0";
  if (to.bold) add(reset, "1");
  if (to.blink) add(reset, "5");
  if (to.fg >= 0) add(reset, "3" + number(to.fg));
  if (to.bg >= 0) add(reset, "4" + number(to.bg));
  std::string best = reset;
  if (from && (!from->bold || to.bold) && (!from->blink || to.blink) && (to.fg >= 0 || from->fg < 0) &&
      (to.bg >= 0 || from->bg < 0)) {
    std::string step;
    if (to.bold && !from->bold) add(step, "1");
    if (to.blink && !from->blink) add(step, "5");
    if (to.fg != from->fg) add(step, "3" + number(to.fg));
    if (to.bg != from->bg) add(step, "4" + number(to.bg));
    if (step.empty()) return {};
    if (step.size() < best.size()) best = step;
  }
  return "\x1b[" + best + "m";
}

std::string csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : number(n)) + final; }

std::string cup(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + number(row) + "H";
  return "\x1b[" + number(row) + ";" + number(col) + "H";
}

}  // namespace

void LeanLine::sendCells(std::string& out) {
  if (dirty_.none()) return;
  for (int row = 1; row <= kRows; ++row)
    if (dirty_.test(static_cast<size_t>(row - 1))) sendRow(row, out);
  dirty_.reset();
}

void LeanLine::putCell(int row, int col, std::string& out) {
  const Cell& w = wantAt(row, col);
  moveTo(row, col, out);
  penFor(w, out);
  out += static_cast<char>(w.ch);
  haveAt(row, col) = {w.ch, have_.pen, true};
  Cursor& h = have_.cursor;
  if (col < kCols) h = {row, col + 1, true, false};
  else h = {row, col, true, true};
}

void LeanLine::sendRow(int row, std::string& out) {
  auto changed = [&](int col) { return wantAt(row, col).known && !shows(wantAt(row, col), haveAt(row, col)); };
  // The blank end of the row in one background, where one erase can stand for it.
  int tail = kCols + 1;
  const Cell& last = wantAt(row, kCols);
  if (last.known && blank(last.ch) && !last.pen.blink) {
    tail = kCols;
    while (tail > 1) {
      const Cell& w = wantAt(row, tail - 1);
      if (!w.known || !blank(w.ch) || w.pen.blink || w.pen.bg != last.pen.bg) break;
      --tail;
    }
  }
  int col = 1;
  for (; col < tail; ++col)
    if (changed(col)) putCell(row, col, out);
  int firstInTail = col;
  while (firstInTail <= kCols && !changed(firstInTail)) ++firstInTail;
  if (firstInTail > kCols) return;

  // The rest cell by cell, or one erase from its first change: whichever is shorter.
  struct Saved {
    std::array<Cell, kCols> cells;
    Cursor cursor;
    Pen pen;
    bool penKnown;
  };
  auto save = [&] { return Saved{have_.cells[static_cast<size_t>(row - 1)], have_.cursor, have_.pen, have_.penKnown}; };
  auto restore = [&](const Saved& s) {
    have_.cells[static_cast<size_t>(row - 1)] = s.cells;
    have_.cursor = s.cursor;
    have_.pen = s.pen;
    have_.penKnown = s.penKnown;
  };
  const Saved before = save();
  std::string byCells;
  for (int c = firstInTail; c <= kCols; ++c)
    if (changed(c)) putCell(row, c, byCells);
  const Saved afterCells = save();
  restore(before);

  std::string byErase;
  moveTo(row, firstInTail, byErase);
  Cell eraser = wantAt(row, kCols);
  eraser.pen.blink = false;
  penFor(eraser, byErase);  // never blinking: a blinking pen erases differently from terminal to terminal
  byErase += "\x1b[K";
  if (byErase.size() < byCells.size()) {
    for (int c = firstInTail; c <= kCols; ++c) haveAt(row, c) = {' ', have_.pen, true};
    out += byErase;
  } else {
    restore(afterCells);
    out += byCells;
  }
}

void LeanLine::sendCursor(std::string& out) {
  const Cursor& w = want_.cursor;
  if (!w.known || have_.cursor == w) return;  // an unknown cursor is where the stream left it
  if (w.edge) {
    // Just after column 80: the character there written again leaves the terminal so.
    putCell(w.row, kCols, out);
    return;
  }
  moveTo(w.row, w.col, out);
}

void LeanLine::sendColours(std::string& out) {
  if (!want_.penKnown || (have_.penKnown && have_.pen == want_.pen)) return;
  out += penChange(have_.penKnown ? &have_.pen : nullptr, want_.pen);
  have_.pen = want_.pen;
  have_.penKnown = true;
}

void LeanLine::penFor(const Cell& want, std::string& out) {
  const Pen* from = have_.penKnown ? &have_.pen : nullptr;
  Pen to = want.pen;
  if (blank(want.ch)) {
    // Any colours with the blank's background and blink will do: the nearest of them.
    if (from && from->bg == want.pen.bg && from->blink == want.pen.blink) return;
    if (from) {
      Pen near = *from;
      near.bg = want.pen.bg;
      near.blink = want.pen.blink;
      if (penChange(from, near).size() < penChange(from, to).size()) to = near;
    }
  } else if (from && *from == to) {
    return;
  }
  out += penChange(from, to);
  have_.pen = to;
  have_.penKnown = true;
}

void LeanLine::moveTo(int row, int col, std::string& out) {
  Cursor& h = have_.cursor;
  const Cursor target{row, col, true, false};
  if (h == target) return;
  std::string best = cup(row, col);
  if (h.known && !h.edge) {
    // Along a row: a move right by writing again what the cells already show, where
    // that is shorter (and the colours allow it); left by a backspace; or the sequences.
    std::function<std::string(int, int)> along = [&](int from, int to) -> std::string {
      if (to == from) return {};
      if (to < from) {
        std::string back = from - to == 1 ? "\b" : csi(from - to, 'D');
        std::string home = "\r" + along(1, to);
        return back.size() <= home.size() ? back : home;
      }
      std::string right = csi(to - from, 'C');
      if (to - from < static_cast<int>(right.size())) {
        std::string again;
        for (int c = from; c < to; ++c) {
          const Cell& cell = haveAt(row, c);
          Cell drawn = cell;
          drawn.pen = have_.pen;
          if (!have_.penKnown || !shows(cell, drawn)) return right;
          again += static_cast<char>(cell.ch);
        }
        return again;
      }
      return right;
    };
    std::vector<std::string> ways;
    if (h.row == row) ways.push_back(along(h.col, col));
    if (row > h.row && row - h.row <= 3) {
      std::string down;
      for (int r = h.row; r < row; ++r) down += "\r\n";
      ways.push_back(down + along(1, col));
    }
    if (row > h.row) ways.push_back(csi(row - h.row, 'B') + along(h.col, col));
    if (row < h.row) ways.push_back(csi(h.row - row, 'A') + along(h.col, col));
    for (auto& w : ways)
      if (w.size() < best.size()) best = std::move(w);
  }
  out += best;
  h = target;
}

}  // namespace grapplon::display
