// The league's commands, run by the sysop, cron or the mailer's events:
//   grapplon --league import|export|status [GAME-DIR]
//   grapplon --bulletin [GAME-DIR [OUT-DIR]]
// and the samples --setup writes (league.cfg.sample, binkd-league.sample). The game
// directory is the working directory unless named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace grapplon::league {

// `now` is UTC seconds. Returns the exit code: 0, or 1 with a message on `err` (status:
// 1 when a gap waited past the hold time).
int leagueCommand(const std::vector<std::string>& args, const std::filesystem::path& workingDir, uint64_t now,
                  std::ostream& out, std::ostream& err);
int bulletinCommand(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
                    std::ostream& out, std::ostream& err);

// Writes league.cfg.sample and binkd-league.sample into `dir` unless they are there.
void writeSetupSamples(const std::filesystem::path& dir, std::ostream& out);
std::string sampleLeagueConfig();
std::string sampleBinkdLines();

}  // namespace grapplon::league
