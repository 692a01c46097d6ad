/*
 * Builds a node's picture of the league by joining the stored remote wrestlers and score rows to
 * the configured boards, which supply the tags. Match numbers come from random bits instead, so
 * nodes share no counter.
 */
#include "league/game_view.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "league/config.h"
#include "league/store.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace grapplon::league {

std::optional<LeagueView> loadLeagueView(const std::filesystem::path& gameDir) {
  if (!platform::fileExists(gameDir / kConfigFileName)) return std::nullopt;
  try {
    const LeagueConfig config = loadConfig(gameDir, false);
    const LeagueFiles files(gameDir);
    LeagueView view;
    view.selfId = config.self.id;
    view.leagueName = config.leagueName;
    for (const RemoteWrestler& w : files.loadRemote()) {
      const Board* b = config.board(w.board);
      if (w.gone || !b || w.board == config.self.id) continue;  // a board the hub removed is hidden
      view.opponents.push_back({w.board, b->tag, w.id, w.image});
    }
    // Stable, so wrestlers of one board keep their stored order: boards 3, 1, 3 become 1, 3, 3
    // with the two 3s unswapped.
    std::stable_sort(view.opponents.begin(), view.opponents.end(),
                     [](const LeagueOpponent& a, const LeagueOpponent& b) { return a.board < b.board; });
    for (const ScoreRow& s : files.loadScores()) {
      const Board* b = config.board(s.board);
      view.scoreboard.push_back({b ? b->tag : "???", s});
    }
    return view;
  } catch (const std::exception& e) {
    // Logging can throw as well; this inner try keeps that from reaching the game.
    try {
      platform::makeFolders(LeagueFiles(gameDir).dir());
      LeagueFiles(gameDir).log(static_cast<uint64_t>(std::time(nullptr)),
                               std::string("the game plays without the league: ") + e.what());
    } catch (const std::exception&) {
      // No league folder to log in: nothing more to tell.
    }
    return std::nullopt;
  }
}

uint64_t newMatchNumber() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  uint64_t n = 0;
  while (n == 0) randombytes_buf(&n, sizeof n);
  return n >> 1;  // kept below 2^63 so that it reads back as a plain decimal number
}

}  // namespace grapplon::league
