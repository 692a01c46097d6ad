// Bulletins for the BBS's log-on sequence and web page: the local scoreboard and, when
// the board plays in a league, the league scoreboard the hub published, as
//   bulletin.ans  an ANSI screen in the game's colours, CP437, 80 columns by 24 rows
//   bulletin.asc  the same as plain text
//   bulletin.htm  a small self-contained HTML page (UTF-8, its style inside)
// each written beside the old one and renamed over it, so a BBS showing one mid-write
// shows the old bulletin or the new one whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "league/packet.h"

namespace grapplon::league {

struct BulletinRow {
  std::string name;  // CP437, trailing blanks cut
  std::string tag;   // the board's tag, empty on the local scoreboard
  int wins = 0, losses = 0, score = 0;
};

struct BulletinData {
  std::string boardTitle;                 // "Local scoreboard" line
  std::vector<BulletinRow> local;         // in the scoreboard's ranked order
  std::optional<std::string> leagueName;  // present for a league member
  std::vector<BulletinRow> league;
};

// The local scoreboard from player.dat (ranked as the game ranks it) and the league
// scoreboard from league/scores.dat with league.cfg's tags.
BulletinData gatherBulletin(const std::filesystem::path& gameDir);

std::string bulletinAnsi(const BulletinData& data);
std::string bulletinText(const BulletinData& data);
std::string bulletinHtml(const BulletinData& data);

// Writes the three files into `outDir`.
void writeBulletins(const BulletinData& data, const std::filesystem::path& outDir);

}  // namespace grapplon::league
