// The crowd reactions: one reseed, then 25 passes over the five shouts, each shout
// placed by three draws and kept within the 80 columns.
#include "game/crowd.h"

#include <cmath>

#include "display/display.h"
#include "game/match_rules.h"
#include "platform/colours.h"

namespace grapplon::game {

namespace {

constexpr int kScreenColumns = 80;

// The whole part of r x n, kept to 0..n-1 whatever the source returns.
int wholePart(double r, int n) {
  int v = static_cast<int>(std::floor(r * n));
  return v < 0 || v >= n ? 0 : v;
}

void shout(GameContext& g, const std::array<std::string_view, 5>& shouts) {
  reseedFromClock(g);
  for (int pass = 0; pass < kCrowdPasses; ++pass) {
    for (std::string_view text : shouts) {
      double c = g.rng.next();
      double r = g.rng.next();
      double k = g.rng.next();
      ShoutPlace p = shoutPlace(c, r, k);
      // A shout ends at column 80: "What Muscles!" from column 69 would otherwise
      // wrap its last character onto the next row of the caller's screen.
      std::string_view fits = text.substr(0, static_cast<size_t>(kScreenColumns + 1 - p.column));
      display::displayText(g.door, fits,
                           {.foreground = p.colour, .row = p.row, .column = p.column, .markup = true});
    }
  }
}

}  // namespace

ShoutPlace shoutPlace(double colourDraw, double rowDraw, double columnDraw) {
  ShoutPlace p{};
  p.colour = wholePart(colourDraw, 15);
  if (p.colour == pc::kBlack) p.colour = pc::kLightCyan;
  p.row = wholePart(rowDraw, 23);
  if (p.row < 5) p.row = 10;
  p.column = wholePart(columnDraw, 70);
  if (p.column == 0) p.column = 1;
  return p;
}

void crowdBoos(GameContext& g) { shout(g, kBoos); }
void crowdCheers(GameContext& g) { shout(g, kCheers); }

void crowdReaction(GameContext& g, int alignment) {
  if (alignment == 1) {
    crowdBoos(g);
  } else if (alignment == 2) {
    crowdCheers(g);
  }
}

}  // namespace grapplon::game
