// The crowd's answer to a wrestler's alignment at the introduction: 125 boos for an
// Evil wrestler, 125 cheers for a Good one, thrown at random places below the
// introduction lines.
#pragma once

#include <array>
#include <string_view>

#include "game/game_context.h"

namespace grapplon::game {

inline constexpr std::array<std::string_view, 5> kBoos{"BOO!", "You Bum!", "Up Yours!", "Cheater!", "HISS!"};
inline constexpr std::array<std::string_view, 5> kCheers{"YAY!", "What Muscles!", "Whistle..", "Our Hero!",
                                                         "Go Get 'Em!"};
inline constexpr int kCrowdPasses = 25;

struct ShoutPlace {
  int colour;  // 1-14, light cyan twice as likely
  int row;     // 5-22, row 10 six times as likely
  int column;  // 1-69, column 1 twice as likely
};
// Where and in which colour a shout goes, from three uniform numbers in [0, 1) drawn in
// the order colour, row, column.
ShoutPlace shoutPlace(double colourDraw, double rowDraw, double columnDraw);

// 1 (Evil) boos, 2 (Good) cheers, any other alignment nothing.
void crowdReaction(GameContext& g, int alignment);
void crowdBoos(GameContext& g);
void crowdCheers(GameContext& g);

}  // namespace grapplon::game
