// The spine of a run: start-up, the greeting, the scoreboard question, the main menu,
// the instructions and the quit; and the loop that runs one screen after another. The
// match screens live in their own files; this file only dispatches to them.
#include "game/startup_menu.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "display/display.h"
#include "display/screen_helpers.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/session_end.h"
#include "door/startup.h"
#include "game/roster_seeding.h"
#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "platform/version.h"
#include "roster/player_file.h"

namespace grapplon::game {

namespace {

constexpr const char* kDoorTitle = "Quillhaven's Grapplon ";
constexpr int16_t kKeyboardTimeoutSeconds = 15000;

const std::string kTitleRule(77, '-');

// The screen file for this caller: the ANSI one when the caller's terminal takes ANSI.
std::string screenFile(const door::DoorContext& ctx, const char* base) {
  return std::string(base) + (ctx.session.AnsiOn ? ".ans" : ".asc");
}

}  // namespace

Screen startUp(GameContext& g) {
  door::DoorContext& ctx = g.door;
  ctx.session.DoorTitle = kDoorTitle;
  ctx.session.DoorVersion = platform::kVersion;
  ctx.keyboardTimeout = kKeyboardTimeoutSeconds;
  // The scoreboard keeps its entries in its own run, however many wrestlers there are,
  // and the EDITOR word is settled in main before the game starts.
  ctx.console.clear();
  // Every open of the roster is shared with the other nodes.
  g.roster.shareAvailable = true;
  door::doorStartUp(ctx);
  return openingScreens(g);
}

Screen openingScreens(GameContext& g) {
  door::DoorContext& ctx = g.door;
  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, std::string(1, platform::cp437::kSmallSquare), pc::kDarkGrey,
                    display::LineEnd::none);
  display::showLine(ctx, "Detecting Graphics..", pc::kCyan);
  door::detectAnsi(ctx);
  if (ctx.session.AnsiOn) ctx.session.ColorWanted = true;

  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, kTitleRule, pc::kDarkGrey);
  display::showLine(ctx, " Quillhaven's Grapplon Version 2.0   -   Multi-Node Wrestling for your BBS",
                    pc::kLightMagenta);
  display::showLine(ctx, " Build a wrestler, write its script, and take on the whole roster!",
                    pc::kLightMagenta);
  display::showLine(ctx, kTitleRule, pc::kDarkGrey);

  door::showFile(ctx, screenFile(ctx, "open"));
  door::pressEnter(ctx);

  seedRoster(ctx);
  display::clearScreen(ctx, pc::kBlack);

  auto file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
  std::optional<int> owner = file.findOwner(ctx.session.UserName);
  // Kept open (no record locked) until the visit ends: see GameContext::visitRoster.
  g.visitRoster.emplace(std::move(file));
  if (!owner) return Screen::createWrestler;
  g.roster.currentRecordNo = *owner;
  g.roster.playerRecordNo = *owner;
  return Screen::welcomeBack;
}

Screen welcomeBack(GameContext& g) {
  door::DoorContext& ctx = g.door;
  display::showLine(ctx, " Welcome Back " + display::literalText(ctx.session.UserName) + " !", pc::kYellow);
  display::showLine(ctx, "       C'mon Boy... Get Pumped UP!!", pc::kLightMagenta);
  display::showLine(ctx, "           Now Go in There and Kick Some Major Butt!!", pc::kLightRed);
  door::pressEnter(ctx);
  return Screen::offerScoreboard;
}

Screen offerScoreboard(GameContext& g) {
  door::DoorContext& ctx = g.door;
  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, " Do you want to see the Current Win / Loss Scoreboard (Y/N): ", pc::kLightCyan,
                    display::LineEnd::none);
  return platform::upper(door::askKey(ctx).text) == "Y" ? Screen::showScoreboard : Screen::mainMenu;
}

Screen mainMenu(GameContext& g) {
  door::DoorContext& ctx = g.door;
  {
    auto file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
    g.roster.current = file.readRecord(g.roster.playerRecordNo);
    file.close();
  }
  g.callerRingName = display::literalText(platform::withoutTrailingBlanks(g.roster.current.wrestlerName));

  display::clearScreen(ctx, pc::kBlack);
  display::showLine(ctx, "                                  MAIN MENU", pc::kLightGreen);
  display::newLines(ctx, 1);
  display::showLine(ctx, " [^1^] Instructions", pc::kLightCyan);
  display::showLine(ctx, " [^2^] Wrestle!", pc::kLightCyan);
  display::showLine(ctx, " [^3^] Quit to BBS", pc::kLightCyan);
  const door::Answer choice = door::askKey(ctx);
  // Anything but 1 and 3, the time-out included, is the wish to wrestle.
  if (choice.text == "1") return Screen::showInstructions;
  if (choice.text == "3") return Screen::quitToBbs;
  return Screen::chooseOpponent;
}

Screen showInstructions(GameContext& g) {
  door::DoorContext& ctx = g.door;
  door::showFile(ctx, screenFile(ctx, "instruct"));
  door::pressEnter(ctx);
  return Screen::mainMenu;
}

Screen quitToBbs(GameContext& g) {
  door::DoorContext& ctx = g.door;
  display::clearScreen(ctx, pc::kBlack);
  // The farewell goes out plain.
  ctx.session.AnsiOn = false;
  door::endSession(ctx, door::Farewell::show);
}

}  // namespace grapplon::game
