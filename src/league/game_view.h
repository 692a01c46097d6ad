// What the game's nodes read of the league, without the key and without any lock: the
// remote wrestlers as opponents (after the local ones, each with its board's tag), and
// the league scoreboard the hub published. Both files are replaced whole, so a node
// reads the old one or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/packet.h"

namespace grapplon::league {

struct LeagueOpponent {
  uint16_t board = 0;
  std::string tag;
  uint64_t id = 0;
  roster::RecordBytes image{};
};

struct LeagueView {
  uint16_t selfId = 0;
  std::string leagueName;
  // Remote wrestlers of boards still in league.cfg, by board, in the order they came.
  std::vector<LeagueOpponent> opponents;
  struct Row {
    std::string tag;
    ScoreRow score;
  };
  std::vector<Row> scoreboard;
};

// Nothing when the game directory has no league.cfg. A league.cfg that cannot be read
// or league files that are damaged give nothing too, with a line in league/league.log:
// the caller plays the local roster as before.
std::optional<LeagueView> loadLeagueView(const std::filesystem::path& gameDir);

// A number for a match played here against a league wrestler, unique on this board.
uint64_t newMatchNumber();

}  // namespace grapplon::league
