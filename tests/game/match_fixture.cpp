#include "game/match_fixture.h"

#include <stdexcept>

#include "platform/cp437.h"

namespace grapplon::testing::match {

namespace {

void text(std::string& b, std::string_view s, size_t width) {
  std::string t(s.substr(0, std::min(s.size(), width)));
  t.resize(width, ' ');
  b += t;
}

void int16(std::string& b, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  b += static_cast<char>(u & 0xff);
  b += static_cast<char>(u >> 8);
}

}  // namespace

std::string recordBytes(const Wrestler& w) {
  std::string b;
  text(b, w.owner, 30);
  text(b, w.name, 50);
  text(b, w.wins, 4);
  text(b, w.losses, 4);
  text(b, w.score, 4);
  int16(b, w.alignment);
  int16(b, w.object);
  text(b, w.crowdPhrase, 30);
  text(b, w.opponentPhrase, 30);
  for (int16_t m : w.script) int16(b, m);
  int16(b, w.objectTurn);
  int16(b, w.restTurn);
  if (b.size() != 180) throw std::logic_error("record layout");
  return b;
}

Wrestler theBullet() {
  Wrestler w;
  w.owner = "WDPOP7";
  w.name = "The Bullet";
  w.alignment = 2;
  w.object = 3;
  w.crowdPhrase = "You Red Neck Hicks Shut Up!!";
  w.opponentPhrase = "I'm gonna kick your butt boy!";
  w.script = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  w.objectTurn = 75;
  w.restTurn = 25;
  return w;
}

Wrestler heartThrob() {
  Wrestler w;
  w.owner = "GOUYQ5";
  w.name = "Universal Heart Throb";
  w.alignment = 1;
  w.object = 1;
  w.crowdPhrase = "Get Out Of My Face You Idiots!!";
  w.opponentPhrase = "You're Going Down !";
  w.script = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  w.objectTurn = 25;
  w.restTurn = 75;
  return w;
}

Wrestler joeSlam() {
  Wrestler w;
  w.owner = "Joe Caller";
  w.name = "Joe Slam";
  w.alignment = 1;
  w.object = 1;
  w.crowdPhrase = "Boo all you want!";
  w.opponentPhrase = "Kiss the mat, loser!";
  w.script = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  w.objectTurn = 40;
  w.restTurn = 20;
  return w;
}

void SnapshotFrontEnd::present(const platform::TextScreen& screen) {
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

void MatchSession::writeRoster(const std::vector<Wrestler>& records, int playerRecordNo) {
  std::string bytes;
  for (const Wrestler& w : records) bytes += recordBytes(w);
  s.dir.write("player.dat", bytes);
  g.roster.playerRecordNo = playerRecordNo;
}

std::string MatchSession::storedRecord(int n) const {
  std::string all = s.dir.read("player.dat");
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
    case Screen::recordMatch:
      return game::recordMatch(g);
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
