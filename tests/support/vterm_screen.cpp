/*
 * Wraps a libvterm terminal: bytes go in through feedUtf8, which updates the screen's cells, and
 * the getters read those cells or the cursor back. Rows and columns are 1-based for callers and
 * 0-based inside libvterm, so cellOf and the cursor getters convert between them.
 */
#include "support/vterm_screen.h"

#ifdef GRAPPLON_HAVE_VTERM
#include <vterm.h>

#include "platform/cp437.h"

namespace grapplon::testing {

struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows, cols;
};

VtermScreen::VtermScreen(int rows, int cols) : impl_(std::make_unique<Impl>()) {
  impl_->rows = rows;
  impl_->cols = cols;
  impl_->vt = vterm_new(rows, cols);
  // Both feeds end in UTF-8, so the terminal must be in that mode before the first byte arrives.
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
}

// The screen belongs to the terminal and goes with it, so it needs no release of its own.
VtermScreen::~VtermScreen() { vterm_free(impl_->vt); }

void VtermScreen::feed(std::string_view bytes) { feedUtf8(platform::cp437ToUtf8(bytes, true)); }

void VtermScreen::feedUtf8(std::string_view utf8) {
  vterm_input_write(impl_->vt, utf8.data(), utf8.size());
  vterm_screen_flush_damage(impl_->screen);
}

namespace {
VTermScreenCell cellOf(VTermScreen* s, int r, int c) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(s, VTermPos{r - 1, c - 1}, &cell);
  return cell;
}
int pcColour(const VTermColor& col, bool bold) {
  // This comes before the bold step, so a bold default foreground is still -1.
  if (VTERM_COLOR_IS_DEFAULT_FG(&col) || VTERM_COLOR_IS_DEFAULT_BG(&col)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&col)) return -1;
  // ANSI order (black red green yellow blue magenta cyan white) to PC order.
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int idx = col.indexed.idx;
  int base = kPc[idx & 7] + (idx >= 8 ? 8 : 0);
  // ANSI red, index 1, maps to 4 and turns 12 when bold; index 9 is already 12, and the check
  // keeps bold from lifting it again.
  if (bold && base < 8) base += 8;
  return base;
}
}  // namespace

std::string VtermScreen::row(int r) const {
  std::string out;
  for (int c = 1; c <= impl_->cols; ++c) {
    VTermScreenCell cell = cellOf(impl_->screen, r, c);
    // A cell never written holds 0; a space in its place keeps later characters in their columns.
    uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
    platform::appendUtf8(out, ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char32_t VtermScreen::charAt(int r, int c) const { return cellOf(impl_->screen, r, c).chars[0]; }

int VtermScreen::foreground(int r, int c) const {
  VTermScreenCell cell = cellOf(impl_->screen, r, c);
  return pcColour(cell.fg, cell.attrs.bold);
}

int VtermScreen::background(int r, int c) const {
  VTermScreenCell cell = cellOf(impl_->screen, r, c);
  // Bold brightens the foreground alone, so it is not passed on here.
  return pcColour(cell.bg, false);
}

bool VtermScreen::blinking(int r, int c) const { return cellOf(impl_->screen, r, c).attrs.blink; }

int VtermScreen::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int VtermScreen::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

}  // namespace grapplon::testing
#endif
