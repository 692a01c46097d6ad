// The sysop's status block and help block in rows 24-25 of the local screen, drawn cell
// by cell on the console model (the caller never sees them).
#include "display/status_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/text_screen.h"
#include "platform/text.h"
#include "session/time_account.h"

namespace grapplon::display {

using platform::twoDigits;

namespace {

constexpr int kStatusRow = 24;
constexpr int kSecondRow = 25;
constexpr uint8_t kBlackOnWhite = platform::textAttribute(pc::kBlack, pc::kWhite);
constexpr uint8_t kYellowOnRed = platform::textAttribute(pc::kYellow, pc::kRed);
constexpr uint8_t kBlinkBlackOnWhite = platform::textAttribute(pc::kBlack + pc::kBlink, pc::kWhite);
// Minutes used and left end in this column.
constexpr int kMinutesEndCol = 73;

// Text written from a column, remembering where the next one would follow.
class RowWriter {
 public:
  RowWriter(platform::TextScreen& screen, int row) : screen_(screen), row_(row) {}
  void at(int col, std::string_view text, uint8_t attr) {
    screen_.putAt(row_, col, text, attr);
    col_ = col + static_cast<int>(text.size());
  }
  void next(std::string_view text, uint8_t attr) { at(col_, text, attr); }
  // Where the cursor stands after the last text (it stops in the last column).
  int cursorCol() const { return std::min(col_, platform::kScreenCols); }

 private:
  platform::TextScreen& screen_;
  int row_;
  int col_ = 1;
};

// The node number with a blank behind it when it has one digit.
std::string nodeText(int node) { return std::to_string(node) + (node < 10 ? " " : ""); }

// Right-aligned in three columns, or as wide as the number needs.
std::string minutesText(int minutes) {
  std::string digits = std::to_string(minutes);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  return digits;
}

void writeMinutes(RowWriter& w, int minutes) {
  const std::string t = minutesText(minutes);
  w.at(kMinutesEndCol + 1 - static_cast<int>(t.size()), t, kBlackOnWhite);
}

std::string timesOnText(int n) {
  if (n >= 1000) {  // "#,###" and "##,###"
    std::string thousands = std::to_string(n / 1000);
    char rest[8];
    std::snprintf(rest, sizeof rest, "%03d", n % 1000);
    return thousands + "," + rest;
  }
  if (n >= 10) return std::to_string(n);
  return " " + std::to_string(n) + " ";
}

// Rows 24-25 open for drawing, cursor hidden, both rows black on white.
void beginBlock(DisplayContext& ctx) {
  ctx.console.setWindow(1, platform::kScreenRows);
  ctx.console.showCursor(false);
  ctx.console.screen().fillRows(kStatusRow, kSecondRow, kBlackOnWhite);
}

// Back to the caller's window, bright white on black, the cursor where the caller's is.
void endBlock(DisplayContext& ctx) {
  ctx.console.setWindow(1, 23);
  ctx.console.setColour(pc::kBrightWhite, pc::kBlack);
  ctx.console.locate(ctx.display.cursorRow, ctx.display.cursorCol);
  ctx.console.showCursor(true);
}

bool pcboardKind(const session::CallerSession& s) {
  return s.DropFileKind == session::kPcboardSys || s.DropFileKind == session::kUsersSys;
}

}  // namespace

void keepTimeAccount(DisplayContext& ctx) {
  // The minutes used and left are counted on the steady time of day, so that a step of
  // the wall clock neither ends the session nor gives it more time; the wall clock only
  // names the time of day shown.
  session::keepTimeAccount(ctx.session, static_cast<int>(ctx.clock.countingTimeOfDay()) / 60);
}

void drawStatusLine(DisplayContext& ctx) {
  const auto& s = ctx.session;
  const platform::CivilTime t = ctx.clock.now();
  if (!s.LocalDisplay) return;
  beginBlock(ctx);
  ctx.display.helpLineShown = false;
  auto& screen = ctx.console.screen();

  RowWriter top(screen, kStatusRow);
  top.at(1, nodeText(s.NodeNumber), kYellowOnRed);
  const bool corrected = !s.LocalMode && s.ErrorCorrected;
  top.next("(" + s.ConnectSpeed + (corrected ? "E" : "") + ") " + s.UserName, kBlackOnWhite);
  const int titleLength = static_cast<int>(s.DoorTitle.size() + s.DoorVersion.size());
  // Centred in the row, but never over the caller's name (any column of 0 or less is
  // left of the cursor too, so rounding towards zero does no harm).
  int titleCol = (79 - titleLength) / 2;
  if (titleCol < top.cursorCol()) titleCol = top.cursorCol() + 2;
  top.at(titleCol, s.DoorTitle + s.DoorVersion, kBlackOnWhite);
  writeMinutes(top, s.MinutesUsed);
  if (pcboardKind(s)) top.at(74, s.SysopNext, kBlinkBlackOnWhite);
  top.at(75, s.LogonTime, kBlackOnWhite);

  RowWriter bottom(screen, kSecondRow);
  bottom.at(1, s.AnsiOn ? "G" : "A", kBlackOnWhite);
  bottom.at(3, "(" + s.LastDateOn + ")  ", kBlackOnWhite);
  bottom.at(15, "Sec(0)=" + std::to_string(s.SecurityLevel), kBlackOnWhite);
  bottom.at(27,
            "Times On=" + timesOnText(s.TimesOn) + "  Up:Dn=" + std::to_string(s.Uploads) + ":" +
                std::to_string(s.Downloads),
            kBlackOnWhite);
  bottom.at(60, "HOME=Help", kBlackOnWhite);
  writeMinutes(bottom, s.MinutesLeftNow);
  bottom.at(75, twoDigits(t.hour) + ":" + twoDigits(t.minute), kBlackOnWhite);

  endBlock(ctx);
}

void toggleHelpLine(DisplayContext& ctx) {
  auto& s = ctx.session;
  if (ctx.display.helpLineShown) {
    ctx.display.helpLineShown = false;
    if (s.LocalDisplay) {
      keepTimeAccount(ctx);
      drawStatusLine(ctx);
    }
    return;
  }
  ctx.display.helpLineShown = true;
  if (!s.LocalDisplay) return;
  beginBlock(ctx);
  auto& screen = ctx.console.screen();

  using namespace platform::cp437;
  const std::string up(1, kArrowUp), down(1, kArrowDown), right(1, kArrowRight), leftArrow(1, kArrowLeft);
  RowWriter top(screen, kStatusRow);
  top.at(1, nodeText(s.NodeNumber), kYellowOnRed);
  if (pcboardKind(s))
    top.next("ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " + right +
                 " = Level+   " + leftArrow + " = Level-",
             kBlackOnWhite);
  else
    top.next(" " + up + " = Add Time     " + down + " = Subtract Time     " + right + " = Add Level     " +
                 leftArrow + " = Subtract Level ",
             kBlackOnWhite);

  RowWriter bottom(screen, kSecondRow);
  bottom.at(1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
            kBlackOnWhite);
  bottom.at(12, s.PrinterOn ? "Y" : "N", kBlackOnWhite);
  bottom.at(24, s.PageBell ? "Y" : "N", kBlackOnWhite);
  bottom.at(47, s.CallerAlarm ? "Y" : "N", kBlackOnWhite);

  endBlock(ctx);
}

}  // namespace grapplon::display
