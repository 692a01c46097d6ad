/*
 * Sets up and drives a match without a real caller, from roster bytes through to screen copies.
 * Raw records become player.dat, and the stepper maps a screen to the game function that plays it,
 * whose result names the next screen. All steps share the session's context, random source and
 * game state. The front end installed by the constructor adds changed console screens to the
 * shots, which rowText turns into text for comparison.
 */
#include "game/match_fixture.h"

#include <stdexcept>

#include "platform/cp437.h"

namespace grapplon::testing::match {

RawRecord joeSlam() {
  RawRecord r;
  r.owner = "Joe Caller";
  r.name = "Joe Slam";
  r.alignment = 1;
  r.object = 1;
  r.crowd = "Boo all you want!";
  r.opponent = "Kiss the mat, loser!";
  r.moves = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  r.objectTurn = 40;
  r.restTurn = 20;
  return r;
}

void SnapshotFrontEnd::present(const platform::TextScreen& screen) {
  // The version starts at all ones, so the first screen is copied unless its version has that
  // value; a wait with nothing new adds no copy.
  if (screen.version() == lastVersion_) return;
  lastVersion_ = screen.version();
  shots_.push_back(screen);
}

std::string rowText(const platform::TextScreen& screen, int row) {
  std::string s;
  for (int c = 1; c <= platform::kScreenCols; ++c) s += static_cast<char>(screen.cell(row, c).ch);
  return s;
}

std::string cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t u = b;
    int len = 1;
    // The lead byte gives the length, and all bytes of the last character must be present. U+2588
    // arrives as E2 96 88 and becomes 0x2000 + 0x580 + 8.
    if (b >= 0xE0) {
      u = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      len = 3;
    } else if (b >= 0xC0) {
      u = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      len = 2;
    }
    int c = platform::unicodeToCp437(u);
    if (c < 0) throw std::logic_error("no CP437 character");
    out += static_cast<char>(c);
    i += static_cast<size_t>(len);
  }
  return out;
}

MatchSession::MatchSession(SessionOptions options) : s(options), g(s.ctx, rng) {
  s.console.setFrontEnd(std::make_unique<SnapshotFrontEnd>(shots));
}

void MatchSession::writeRoster(const std::vector<RawRecord>& records, int playerRecordNo) {
  std::string bytes;
  for (const RawRecord& r : records) bytes += rawRecordBytes(r);
  s.dir.write("player.dat", bytes);
  g.roster.playerRecordNo = playerRecordNo;
}

std::string MatchSession::storedRecord(int n) const {
  std::string all = s.dir.read("player.dat");
  // Records are numbered from 1 and take 180 bytes, so record 3 starts at byte 360.
  return all.substr(static_cast<size_t>(n - 1) * 180, 180);
}

game::Screen MatchSession::step(game::Screen screen) {
  using game::Screen;
  switch (screen) {
    case Screen::chooseOpponent:
      return game::chooseOpponent(g);
    case Screen::askOpponentNumber:
      return game::askOpponentNumber(g);
    case Screen::introduceWrestlers:
      return game::introduceWrestlers(g);
    case Screen::drawMatchScreen:
      return game::drawMatchScreen(g);
    case Screen::callerTurn:
      return game::callerTurn(g);
    case Screen::opponentTurn:
      return game::opponentTurn(g);
    case Screen::pinCount:
      return game::pinCount(g);
    default:
      throw std::logic_error("not a match screen");
  }
}

int MatchSession::runUntil(game::Screen first, game::Screen stop) {
  int steps = 0;
  for (game::Screen next = first; next != stop; ++steps) {
    if (steps > 10000) throw std::logic_error("the match does not end");
    next = step(next);
  }
  return steps;
}

}  // namespace grapplon::testing::match
