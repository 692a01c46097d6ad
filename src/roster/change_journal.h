// The roster's one way of changing several records all or nothing, and of making a change
// exactly once under a key: the journal (player.jnl) and the list of keys applied
// (player.done), both beside player.dat.
//
// A change set names records and, for each, its 180 bytes as they are and as they are to
// be. Under the journal's lock (an exclusive lock on the roster's journal byte, see
// player_file.h) the applier
//   1. writes the set, with its key, to player.jnl and flushes it;
//   2. writes the records and flushes the roster;
//   3. appends the key (when there is one) to player.done and flushes it;
//   4. empties player.jnl and flushes it.
// A kill at any point leaves player.jnl whole or empty (a torn one fails its check sum
// and holds nothing, because step 2 never began). Settling a journal left behind is the
// one recovery path, taken by the next roster to open player.dat and by every writer
// before it writes: each record still as it was gets its new bytes, a record already
// changed is left alone, the key is added to player.done unless it is there, and the
// journal is emptied. Nothing else writes a record while a journal is unsettled (every
// writer settles first, under the same lock), so "as it was" and "as it is to be" are
// the only two states a record of the set can be found in.
//
// A key that player.done holds is never applied again: a league's match half that comes
// back in a second packet, or a node's half that the league's export counts after a kill,
// changes the roster once.
//
// player.jnl: "GRJ2", the key's length (u8) and its bytes, the number of records (u32,
// 1 to kMaxChangedRecords), per record its number (u32) and its 180 bytes before and
// after, then an FNV-1a sum (u32) of all before it; integers little-endian. The version
// before this one wrote "GRJ1" without a key: it is still settled.
// player.done: one key a line; a last line without its LF was cut off by a crash before
// its change was settled, and is written again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "roster/wrestler_record.h"

namespace grapplon::roster {

inline constexpr const char* kJournalFileName = "player.jnl";
inline constexpr const char* kDoneFileName = "player.done";
inline constexpr size_t kMaxChangedRecords = 8;
inline constexpr size_t kMaxKeyLength = 64;

struct ChangedRecord {
  int recordNo = 0;
  RecordBytes before{}, after{};
};

struct ChangeSet {
  std::string key;  // "" for a change that nothing can send twice (a local match)
  std::vector<ChangedRecord> records;
};

// A key may hold printable ASCII but blanks, up to kMaxKeyLength bytes.
bool validKey(std::string_view key);

std::string encodeJournal(const ChangeSet& set);
// The change set a journal holds; nothing for an empty, torn or unreadable one. Reads
// both this version's journal and the one before it.
std::optional<ChangeSet> decodeJournal(std::string_view bytes);

// What an upgraded board may still hold of the league's own records of the version
// before this one, in league/ beside the roster: an intent per record
// (intent-<record>.dat: "<key> <record> <wins before> <losses before> <wins after>
// <losses after> end") and the list of keys applied (halves.dat). They are read once,
// settled through the journal's path, and removed.
struct LegacyIntent {
  std::string key;
  int recordNo = 0;
  int winsBefore = 0, lossesBefore = 0, winsAfter = 0, lossesAfter = 0;
};
std::optional<LegacyIntent> parseLegacyIntent(std::string_view text, int recordNo);
// The record numbers of "intent-<n>.dat" names; other names give nothing.
std::optional<int> legacyIntentRecord(std::string_view fileName);
// The change set that settles a legacy intent on a record that is now `current`: the
// record's counts go from "before" to "after" only when they are still "before".
ChangeSet legacyChangeSet(const LegacyIntent& intent, const RecordBytes& current);

}  // namespace grapplon::roster
