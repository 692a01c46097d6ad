// The sysop's roster editor: a menu on the local console to delete every wrestler of a
// BBS user or to add a computer wrestler with a random script. It talks to no caller and
// shows no status block; answers are whole lines typed at the local keyboard.
#include "game/editor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/moves.h"
#include "platform/colours.h"
#include "platform/errors.h"
#include "platform/text_screen.h"
#include "roster/player_file.h"
#include "roster/wrestler_record.h"

namespace grapplon::game {
namespace {

constexpr int kOwnerWidth = 30;
constexpr int kNameWidth = 50;
constexpr int kPhraseWidth = 30;
constexpr std::size_t kMaxLine = 255;

std::string cut(std::string_view s, int width) {
  return std::string(s.substr(0, std::min<std::size_t>(s.size(), width)));
}

// A whole number from 1 to `top`, each equally likely.
int16_t draw(platform::RandomSource& rng, int top) {
  const int n = static_cast<int>(std::floor(rng.next() * top)) + 1;
  return static_cast<int16_t>(std::clamp(n, 1, top));
}

// Reads a line typed at the local keyboard, echoed at the cursor in the current colour,
// with backspace; ENTER ends it and moves to the next line. While no key is waiting the
// console is brought up to date and the editor blocks until a key comes (at most a
// second at a time).
std::string readLocalLine(door::DoorContext& ctx) {
  platform::LocalConsole& console = ctx.console;
  platform::TextScreen& screen = console.screen();
  int startRow = screen.cursorRow();
  const int startCol = screen.cursorCol();
  // Where the i-th character of the line stands.
  auto place = [&](std::size_t i) {
    const int pos = startCol - 1 + static_cast<int>(i);
    return std::pair{startRow + pos / platform::kScreenCols, pos % platform::kScreenCols + 1};
  };
  auto moveTo = [&](std::size_t i) {
    auto [row, col] = place(i);
    if (row > screen.windowBottom()) {
      screen.scrollWindowUp(1);
      --startRow;
      --row;
    }
    console.locate(row, col);
  };

  std::string text;
  for (;;) {
    const platform::Key key = console.readKey();
    if (key == platform::Key::none) {
      // The sysop's terminal has gone: the editor ends, giving the roster back.
      if (console.terminalGone()) throw platform::SessionEnd{0};
      console.present();
      const platform::Waitable key{console.inputHandle()};
      ctx.clock.wait({&key, 1}, 1.0);
      continue;
    }
    if (!platform::isCharacter(key)) continue;  // an extended key: nothing to type
    const unsigned char c = platform::characterOf(key);
    if (c == '\r' || c == '\n') {
      moveTo(text.size());
      console.newLine();
      return text;
    }
    if (c == '\b' || c == 127) {
      if (text.empty()) continue;
      text.pop_back();
      const auto [row, col] = place(text.size());
      screen.putAt(row, col, " ", screen.attribute());
      console.locate(row, col);
      continue;
    }
    if (c < 32 || text.size() >= kMaxLine) continue;
    moveTo(text.size());
    const auto [row, col] = place(text.size());
    screen.putAt(row, col, std::string(1, static_cast<char>(c)), screen.attribute());
    text += static_cast<char>(c);
    moveTo(text.size());
  }
}

void showMenu(platform::LocalConsole& console, std::string_view notice) {
  console.clear();
  console.setColour(pc::kYellow, pc::kBlack);
  console.locate(2, 37);
  console.write("EDITOR");
  for (int i = 0; i < 3; ++i) console.newLine();
  console.setColour(pc::kLightRed, pc::kBlack);
  console.write("MAKE SURE ALL NODES ARE DOWN BEFORE USING EDITOR!");
  for (int i = 0; i < 3; ++i) console.newLine();
  console.setColour(pc::kBrightWhite, pc::kBlack);
  for (std::string_view item : {"[1] Delete a User", "[2] Add an AI Virtual Wrestler", "[3] Quit"}) {
    console.write(item);
    console.newLine();
  }
  if (!notice.empty()) {
    console.setColour(pc::kLightRed, pc::kBlack);
    console.write(notice);
    console.newLine();
    console.setColour(pc::kBrightWhite, pc::kBlack);
  }
}

}  // namespace

bool isEditorCommand(std::string_view tail) {
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  std::string word(tail);
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return word == "EDITOR";
}

void runEditor(door::DoorContext& ctx, platform::RandomSource& rng) {
  platform::LocalConsole& console = ctx.console;
  console.setWindow(1, platform::kScreenRows);  // no status block: the whole screen
  std::string notice;
  for (;;) {
    showMenu(console, notice);
    notice.clear();
    const std::string choice = readLocalLine(ctx);
    if (choice == "1") {
      const roster::CompactResult deleted = deleteUser(ctx);
      if (!deleted) notice = kRosterInUse;
      else if (deleted.tornBytesDropped > 0) notice = tornRecordDropped(deleted.tornBytesDropped);
    } else if (choice == "2") {
      if (!addComputerWrestler(ctx, rng)) notice = kRosterInUse;
    } else if (choice == "3") {
      console.setColour(pc::kWhite, pc::kBlack);
      console.clear();
      return;
    }
  }
}

std::string tornRecordDropped(long long bytes) {
  return "A torn last record (" + std::to_string(bytes) + " bytes) was dropped from the roster.";
}

roster::CompactResult deleteUser(door::DoorContext& ctx) {
  platform::LocalConsole& console = ctx.console;
  console.clear();
  console.setColour(pc::kLightGreen, pc::kBlack);
  console.write("Enter REAL Name of Wrestler to Delete: ");
  const std::string name = readLocalLine(ctx);
  // Taken in capitals and not trimmed: a trailing blank typed here matches no owner.
  return roster::compactRoster(ctx.file(roster::kRosterFileName), name);
}

bool addComputerWrestler(door::DoorContext& ctx, platform::RandomSource& rng) {
  platform::LocalConsole& console = ctx.console;
  console.clear();
  console.setColour(pc::kLightGreen, pc::kBlack);

  roster::WrestlerRecord r = roster::freshRecord();
  console.write("Enter Wrestlers' Name : ");
  const std::string name = readLocalLine(ctx);
  console.newLine();
  r.wrestlerName = cut(name, kNameWidth);
  r.ownerName = cut(name, kOwnerWidth);

  r.illegalObject = draw(rng, kObjectCount);
  r.alignment = draw(rng, 2);

  console.write("Enter Phrase to Shout to Audience: ");
  r.crowdPhrase = cut(readLocalLine(ctx), kPhraseWidth);
  console.newLine();
  console.write("Enter Phrase to Shout to Opponent: ");
  r.opponentPhrase = cut(readLocalLine(ctx), kPhraseWidth);
  console.newLine();

  for (int16_t& move : r.scriptMoves) move = draw(rng, kMoveCount);
  r.objectTurn = draw(rng, 80);
  r.restTurn = draw(rng, 80);

  roster::PlayerFile file = roster::PlayerFile::open(ctx.file(roster::kRosterFileName));
  if (!file.tryTakeAlone()) return false;
  file.appendRecord(r);
  file.close();
  return true;
}

}  // namespace grapplon::game
