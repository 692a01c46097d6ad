// A result from another board of the league applied to a home wrestler exactly once,
// even when the program applying it is killed part-way.
//
// Before it changes the record, the applier writes an intent (the match, the record
// number, the counts before and after) to league/intent-<record>.dat and flushes it; it then
// writes the record, adds the match to the applied list league/halves.dat (flushed),
// and removes the intent. Every writer of a roster record first settles an intent left
// open for that record, under the record's lock: counts equal to "after" mean the record
// was written, counts equal to "before" mean it was not and the change is made now. As
// nothing can write the record while an intent for it is open, one of the two holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::roster {

struct ResultIntent {
  std::string matchId;  // no blanks
  int recordNo = 0;
  int winsBefore = 0, lossesBefore = 0;
  int winsAfter = 0, lossesAfter = 0;
};

// The league's folder beside a roster.
std::filesystem::path leagueFolderOf(const std::filesystem::path& rosterPath);

// The intent left open for record `recordNo`, if any. An intent file that cannot be
// parsed (torn by a crash while it was written, before the record was touched) counts
// as none.
std::optional<ResultIntent> readOpenIntent(const std::filesystem::path& leagueDir, int recordNo);
// The records that have an intent file, in order.
std::vector<int> recordsWithOpenIntents(const std::filesystem::path& leagueDir);
void writeIntent(const std::filesystem::path& leagueDir, const ResultIntent& intent);
void clearIntent(const std::filesystem::path& leagueDir, int recordNo);
bool halfApplied(const std::filesystem::path& leagueDir, std::string_view matchId);
void markHalfApplied(const std::filesystem::path& leagueDir, std::string_view matchId);

}  // namespace grapplon::roster
