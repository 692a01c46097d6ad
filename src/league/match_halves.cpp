/*
 * Turns one finished match against another board's wrestler into a queued line of text and a
 * change to the caller's roster record. recordLeagueMatch drives it: it notes the owner's name,
 * has queueHalf append the encoded line, then has countLocalHalf apply the caller's result. The
 * append comes first because the line holds all that is needed to count the caller's half again
 * later. decodeQueuedHalf reads back what encodeQueuedHalf writes, so a change to the field order
 * has to be made in both.
 */
#include "league/match_halves.h"

#include <charconv>

#include "league/store.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace grapplon::league {
namespace fs = std::filesystem;

HalfOutcome halfOutcomeOf(roster::Outcome o) {
  switch (o) {
    case roster::Outcome::win: return HalfOutcome::win;
    case roster::Outcome::loss: return HalfOutcome::loss;
    // With no default here, a compiler that checks switches can warn when an outcome is added;
    // without a case of its own it would come out as even.
    case roster::Outcome::even: break;
  }
  return HalfOutcome::even;
}

roster::Outcome rosterOutcomeOf(HalfOutcome o) {
  switch (o) {
    case HalfOutcome::win: return roster::Outcome::win;
    case HalfOutcome::loss: return roster::Outcome::loss;
    case HalfOutcome::even: break;
  }
  return roster::Outcome::even;
}

const char* outcomeWord(HalfOutcome o) {
  return o == HalfOutcome::win ? "win" : o == HalfOutcome::loss ? "loss" : "even";
}

namespace {

// The next blank-separated number of `rest`, taken off it.
template <typename N>
bool takeNumber(std::string_view& rest, N& out) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out);
  // The number must end at a blank or at the end of the text, so "12x" is refused, as is a value
  // too large for N. The digits then stay in `rest`.
  if (ec != std::errc() || (end != rest.data() + rest.size() && *end != ' ')) return false;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  return true;
}

std::optional<HalfOutcome> outcomeOf(unsigned code) {
  if (code < 1 || code > 3) return std::nullopt;
  return static_cast<HalfOutcome>(code);
}

}  // namespace

std::string encodeQueuedHalf(const QueuedHalf& q) {
  std::string line = std::to_string(q.half.matchNumber) + " " + std::to_string(q.half.homeBoard) + " " +
                     std::to_string(q.half.wrestlerId) + " " + std::to_string(static_cast<unsigned>(q.half.outcome));
  // Match 17 for wrestler 42 of board 3, lost by him and won by the caller Blue Fox, gives "17 3
  // 42 2 1 Blue Fox"; without `local` the line stops after the 2.
  if (q.local)
    line += " " + std::to_string(static_cast<unsigned>(halfOutcomeOf(q.local->outcome))) + " " + q.local->owner;
  return line + "\n";
}

std::optional<QueuedHalf> decodeQueuedHalf(std::string_view rest, uint16_t thisBoard) {
  QueuedHalf q;
  q.half.matchBoard = thisBoard;
  unsigned outcome = 0;
  if (!takeNumber(rest, q.half.matchNumber) || !takeNumber(rest, q.half.homeBoard) ||
      !takeNumber(rest, q.half.wrestlerId) || !takeNumber(rest, outcome) || !outcomeOf(outcome))
    return std::nullopt;
  q.half.outcome = *outcomeOf(outcome);
  unsigned local = 0;
  // A missing or bad second outcome, or no name after it, still gives a result, only without
  // `local`. The name is all that remains, so blanks inside it survive.
  if (takeNumber(rest, local) && outcomeOf(local)) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!rest.empty()) q.local = LocalHalf{std::string(rest), rosterOutcomeOf(*outcomeOf(local))};
  }
  return q;
}

void queueHalf(const fs::path& gameDir, const MatchHalf& h, const std::optional<LocalHalf>& local) {
  LeagueFiles files(gameDir);
  platform::makeFolders(files.dir());
  // Flushed before the caller's half is counted (which is flushed too); a line cut off by
  // a crash is ended first, so it never runs into this one.
  platform::appendToFile(files.path(kQueueFileName), encodeQueuedHalf({h, local}),
                         {.flush = true, .endCutOffLine = true});
}

void countLocalHalf(roster::PlayerFile& roster, const std::string& owner, uint64_t matchNumber,
                    roster::Outcome outcome) {
  const std::string key = "local-" + std::to_string(matchNumber);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto n = roster.findOwner(owner);
    if (!n) return;  // the caller's wrestler was deleted since
    // The owner goes along with the record number, so a record that changed hands after the lookup
    // gives otherOwner, and the name is looked up once more.
    if (roster.applyChanges(key, {{*n, outcome, owner}}).applied != roster::PlayerFile::Applied::otherOwner)
      return;
  }
}

roster::WrestlerRecord recordLeagueMatch(const fs::path& gameDir, roster::PlayerFile& roster,
                                         int playerRecordNo, roster::Outcome callerOutcome,
                                         const MatchHalf& half, const std::function<void()>& afterQueued) {
  const std::string owner(platform::withoutTrailingBlanks(roster.readRecord(playerRecordNo).ownerName));
  queueHalf(gameDir, half, LocalHalf{owner, callerOutcome});
  if (afterQueued) afterQueued();
  countLocalHalf(roster, owner, half.matchNumber, callerOutcome);
  // Looked up again by name, since the record may have moved; the old number serves only when the
  // owner has no record.
  return roster.readRecord(roster.findOwner(owner).value_or(playerRecordNo));
}

}  // namespace grapplon::league
