// Import and export between three boards (A the hub, B and C members), the mailer
// played by the fixture: wrestlers reach every board, a match half reaches its home
// once, and every bad packet is refused with one log line and no change.
#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"

#include <gtest/gtest.h>

#include <sstream>

#include "league/outbound.h"
#include "league/wire.h"
#include "league_fixture.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "support/child_process.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using league::RemoteWrestler;

// The league carries a wrestler as the bytes of its roster record, so comparing images compares
// the whole record and not just a few chosen fields.
roster::RecordBytes imageOf(const roster::WrestlerRecord& r) { return roster::encode(r); }

// Returns the first wrestler of that board, or null. The pointer leads into the caller's vector,
// so the tests keep the result of f.remote in a variable for as long as they use it.
const RemoteWrestler* findRemote(const std::vector<RemoteWrestler>& remote, uint16_t board) {
  for (const RemoteWrestler& w : remote)
    if (w.board == board) return &w;
  return nullptr;
}

TEST(LeagueExchange, AWrestlerMadeOnAMemberReachesEveryBoardAndFollowsItsChanges) {
  LeagueFixture f;
  roster::WrestlerRecord bob = wrestler("Bob Sysop", "Bone Crusher");
  f.writeRoster('B', {bob});
  f.propagate('B');
  for (char letter : {'A', 'C'}) {
    SCOPED_TRACE(letter);
    const auto remote = f.remote(letter);
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0].board, 2);
    // Revisions start at 1 and rise with a change to the record: the win added below makes it 2.
    // The numbers are B's, and the other boards take them over.
    EXPECT_EQ(remote[0].revision, 1u);
    EXPECT_EQ(remote[0].image, imageOf(bob));
    EXPECT_FALSE(remote[0].gone);
  }
  EXPECT_TRUE(f.remote('B').empty()) << "a board never holds its own wrestlers as remote";

  bob.wins = roster::writeCount(3);
  f.writeRoster('B', {bob});
  f.propagate('B');
  EXPECT_EQ(f.remote('C')[0].revision, 2u);
  EXPECT_EQ(f.remote('C')[0].image, imageOf(bob));

  // An empty roster doesn't erase the wrestler elsewhere. The entry stays in the remote list with
  // its gone flag set, which is why index 0 is still there to ask.
  f.writeRoster('B', {});
  f.propagate('B');
  EXPECT_TRUE(f.remote('C')[0].gone);
  EXPECT_TRUE(f.remote('A')[0].gone);
  // Nothing changed: no packet.
  EXPECT_EQ(f.exportFrom('B').sequence, 0u);
}

TEST(LeagueExchange, AMatchHalfChangesItsHomeOnceAndTheScoreboardAgreesEverywhere) {
  LeagueFixture f;
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  f.writeRoster('B', {wrestler("Bob Sysop", "Bone Crusher")});
  f.writeRoster('C', {wrestler("Cat", "Cat Claw")});
  // All three boards announce their wrestlers first: C needs Bob's id from its remote list to
  // address the half, and the scoreboard at the end needs three rows.
  f.propagate('A');
  f.propagate('B');
  f.propagate('C');
  const auto remoteOnC = f.remote('C');
  const RemoteWrestler* bob = findRemote(remoteOnC, 2);
  ASSERT_NE(bob, nullptr);
  // C's caller beat Bob: C's own half is C's business; Bob's loss goes to B.
  league::queueHalf(f.board('C').dir, {3, 77, 2, bob->id, league::HalfOutcome::loss});
  EXPECT_EQ(f.exportFrom('C').halves, 1);
  f.deliver('C', 'A');
  f.import('A');
  // C's half goes to the hub, and the hub's import queues it onward for B. That is why A delivers
  // here without an export of its own.
  const auto forwarded = f.deliver('A', 'B');
  ASSERT_EQ(forwarded.size(), 1u);
  // Keep a copy to deliver it a second time.
  const std::string copy = TempDir::readFile(f.board('B').inboundFrom(f.board('A')) / forwarded[0]);
  // The copy above had to be taken first, since the import moves the packet out of the inbound.
  f.import('B');
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 1);
  // Bob started from zero, so one loss makes the score 0 - 1 = -1.
  EXPECT_EQ(roster::readCount(f.roster('B')[0].score), -1);

  platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / forwarded[0], copy);
  // The same bytes arrive under the old name and under a new one. Both must count as duplicates,
  // so the packet is recognised by what it holds and not by its file name.
  platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / (forwarded[0] + ".1"), copy);
  const league::ImportReport again = f.import('B');
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(again.applied, 0);
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 1);
  EXPECT_EQ(countLines(f.logOf('B'), "duplicate"), 2);
  EXPECT_EQ(fs::exists(f.board('B').dir / "league/refused/duplicate" / forwarded[0]), true);

  // B's new counts travel; the hub ranks them and every board shows the same table.
  f.propagate('B');
  // B goes first, so that the hub has Bob's loss before its own export ranks the league and sends
  // the table out.
  f.propagate('A');
  const std::string scores = TempDir::readFile(f.board('A').dir / "league/scores.dat");
  EXPECT_FALSE(scores.empty());
  // The table travels as the hub made it, and the members' files must match it byte for byte
  // rather than be ranked again on each board.
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/scores.dat"), scores);
  EXPECT_EQ(TempDir::readFile(f.board('C').dir / "league/scores.dat"), scores);
  const auto rows = league::LeagueFiles(f.board('C').dir).loadScores();
  ASSERT_EQ(rows.size(), 3u);
  // The rows are in ranked order. Bob's -1 is below the 0 of the other two, so his row is the
  // last.
  EXPECT_EQ(rows.back().board, 2);
  EXPECT_EQ(rows.back().losses, 1);
  EXPECT_EQ(rows.back().score, -1);
}

TEST(LeagueExchange, AHalfQueuedAfterALineCutOffByACrashReachesItsHome) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Bob Sysop", "Bone Crusher")});
  f.propagate('B');
  const auto remoteOnC = f.remote('C');
  ASSERT_EQ(remoteOnC.size(), 1u);
  // The cut-off line has no line end. If queueHalf simply appended, "76 2 12" and "77 2 ..." would
  // run together as "76 2 1277 2 ..." and the new half would be lost or go to a wrong wrestler.
  // The log line checked below proves that the two stayed apart.
  platform::replaceFileAtomically(f.board('C').dir / "league/outq.dat", "76 2 12");
  league::queueHalf(f.board('C').dir, {3, 77, 2, remoteOnC[0].id, league::HalfOutcome::loss});
  EXPECT_EQ(f.exportFrom('C').halves, 1);
  EXPECT_NE(f.logOf('C').find("outq.dat: line passed over: 76 2 12"), std::string::npos) << f.logOf('C');
  f.deliver('C', 'A');
  f.import('A');
  f.deliver('A', 'B');
  f.import('B');
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 1) << f.logOf('B');
}

TEST(LeagueExchange, ControlCharactersInAnotherBoardsTextsArriveAsBlanks) {
  LeagueFixture f;
  // The string is split before "Champ" because a hex escape takes in all the hex digits that
  // follow: \x07C would be read as one character. The packet is built by hand so that the control
  // characters reach B's import as they are.
  roster::WrestlerRecord sent = wrestler("Hub\x1bOwner", "\x1b[2J\x1b]0;x\x07" "Champ");
  sent.crowdPhrase = "Boo\x7f\x1b[5m";
  league::WrestlerUpdate w{5, 1, imageOf(sent)};
  platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / "gl000100000001.gpk",
                                  packetBytes(f.config('B'), 1, 1, {w}));
  ASSERT_EQ(f.import('B').applied, 1);
  const auto remote = f.remote('B');
  ASSERT_EQ(remote.size(), 1u);
  const roster::WrestlerRecord shown = roster::decode(remote[0].image);
  EXPECT_EQ(shown.ownerName.substr(0, 9), "Hub Owner");
  // Each control character becomes one blank and the rest moves nowhere: escape, "[2J", escape,
  // "]0;x", bell and "Champ" make 15 characters, and the sixteenth is the field's padding.
  EXPECT_EQ(shown.wrestlerName.substr(0, 16), " [2J ]0;x Champ ");
  // The delete character \x7f counts as a control character as well, so "Boo" is followed by two
  // blanks.
  EXPECT_EQ(shown.crowdPhrase.substr(0, 9), "Boo  [5m ");
  EXPECT_EQ(shown.scriptMoves, sent.scriptMoves) << "numbers are not text";
}

TEST(LeagueExchange, EveryBadPacketIsRefusedWithOneLineAndChangesNothing) {
  LeagueFixture f;
  const league::LeagueConfig b = f.config('B');
  league::WrestlerUpdate w{5, 1, imageOf(wrestler("Hub Owner", "Hub Champ"))};
  // One packet of the hub already applied on B, for the replay and the duplicate.
  const std::string first = packetBytes(b, 1, 1, {w});
  platform::replaceFileAtomically(f.board('B').inboundFrom(f.board('A')) / "gl000100000001.gpk", first);
  // With packet 1 applied, B expects 2 next. The sealed packets below carry 2 unless a case
  // changes it, so sequence alone gives no reason to refuse them.
  ASSERT_EQ(f.import('B').applied, 1);

  // The change is made before the packet is encoded, so an altered field is still sealed with the
  // league's key. A case therefore fails for the field it changes and not as forged; the one
  // forged case flips a bit of the key instead.
  auto sealed = [&](auto change) {
    league::Packet p;
    p.leagueId = b.leagueId;
    p.season = 1;
    p.origin = 1;
    p.sequence = 2;
    p.wrestlers = {w};
    league::LeagueKey key = b.key;
    change(p, key);
    return league::encodePacket(p, key);
  };
  const std::string good = sealed([](league::Packet&, league::LeagueKey&) {});
  // The reason serves twice: as the word in the log line and as the name of the directory under
  // league/refused where the packet ends up.
  struct Case {
    const char* reason;
    char at;  // the board whose inbound gets it
    char link;
    std::string bytes;
  };
  // The league is in season 1, so season 2 is the future and season 0 is stale. Origin 9 is on no
  // board's list. Origins 2 and 3 are known boards, but B can't get its own packet from the hub,
  // nor the hub C's packet over B's link. The last two cases both carry sequence 1: the exact copy
  // of the applied packet is a duplicate, the one sealed anew is a replay.
  const std::vector<Case> cases = {
      {"corrupt", 'B', 'A', good.substr(0, good.size() - 10)},
      {"forged", 'B', 'A', sealed([](league::Packet&, league::LeagueKey& k) { k[0] ^= 1; })},
      {"future", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.version = 2; })},
      {"future", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.season = 2; })},
      {"league", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.leagueId ^= 1; })},
      {"stale-epoch", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.season = 0; })},
      {"unknown", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.origin = 9; })},
      {"wrong-link", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.origin = 2; })},
      {"wrong-link", 'A', 'B', sealed([](league::Packet& p, league::LeagueKey&) { p.origin = 3; })},
      {"replay", 'B', 'A', sealed([](league::Packet& p, league::LeagueKey&) { p.sequence = 1; })},
      {"duplicate", 'B', 'A', first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + " at " + c.at);
    const std::string before = f.snapshot(c.at);
    const std::string logBefore = f.logOf(c.at);
    const fs::path inbound = f.board(c.at).inboundFrom(f.board(c.link));
    platform::replaceFileAtomically(inbound / "incoming.gpk", c.bytes);
    const league::ImportReport r = f.import(c.at);
    EXPECT_EQ(r.applied, 0);
    // Duplicates are counted apart from refusals, so the sum covers all the cases.
    EXPECT_EQ(r.refused + r.duplicates, 1);
    const std::string added = f.logOf(c.at).substr(logBefore.size());
    // The empty text is found in any line, so this counts all the lines the import added.
    EXPECT_EQ(countLines(added, ""), 1) << added;
    EXPECT_NE(added.find(std::string(": ") + c.reason + ": "), std::string::npos) << added;
    EXPECT_FALSE(fs::exists(inbound / "incoming.gpk"));
    EXPECT_TRUE(fs::exists(f.board(c.at).dir / "league/refused" / c.reason / "incoming.gpk") ||
                fs::exists(f.board(c.at).dir / "league/refused" / c.reason / "incoming.gpk.1"));
    // The snapshot must be unchanged although the log has just grown by a line and the packet now
    // lies under league/refused.
    EXPECT_EQ(f.snapshot(c.at), before);
    // Several cases share a reason, and all use the name incoming.gpk. A packet left from the case
    // before would satisfy the check above even if this one had not been moved.
    fs::remove_all(f.board(c.at).dir / "league/refused");
  }
}

TEST(LeagueExchange, PacketsOutOfOrderEndAsInOrder) {
  LeagueFixture f;
  const league::LeagueConfig b = f.config('B');
  std::vector<std::string> packets;
  // Packet 1 brings wrestler 1, packet 2 wrestler 2 and so on, all with the hub as origin, so the
  // remote list shows which packets have been applied.
  for (uint64_t seq = 1; seq <= 3; ++seq)
    packets.push_back(packetBytes(
        b, 1, seq,
        {{seq, static_cast<uint32_t>(seq), imageOf(wrestler("Owner " + std::to_string(seq), "W"))}}));
  auto put = [&](char at, int seq) {
    platform::replaceFileAtomically(f.board(at).inboundFrom(f.board('A')) / league::packetFileName(1, seq),
                                    packets[static_cast<size_t>(seq - 1)]);
  };
  // C, the control, gets them in order.
  for (int seq = 1; seq <= 3; ++seq) put('C', seq);
  ASSERT_EQ(f.import('C').applied, 3);
  // B gets 3, then 2, then 1.
  put('B', 3);
  // Packet 3 can't be applied while 1 and 2 are missing. It is put aside in league/held, and
  // nothing of it shows in the remote list.
  EXPECT_EQ(f.import('B').held, 1);
  EXPECT_TRUE(f.remote('B').empty());
  put('B', 2);
  EXPECT_EQ(f.import('B').held, 1);  // newly held; 3 still waits
  put('B', 1);
  const league::ImportReport last = f.import('B');
  // Packet 1 closes the gap, and the same run goes on to the held 2 and 3.
  EXPECT_EQ(last.applied, 3);
  // Equal bytes in both files mean that the detour through league/held leaves no trace in the
  // wrestlers or in the record of what was received.
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/remote.dat"),
            TempDir::readFile(f.board('C').dir / "league/remote.dat"));
  EXPECT_EQ(TempDir::readFile(f.board('B').dir / "league/state.dat"),
            TempDir::readFile(f.board('C').dir / "league/state.dat"));
  EXPECT_TRUE(fs::is_empty(f.board('B').dir / "league/held"));
}

TEST(LeagueExchange, ALostPacketIsAskedForAgainAndTheHubSendsIt) {
  LeagueFixture f;
  const uint64_t t0 = LeagueFixture::kNow;
  for (int i = 1; i <= 3; ++i) {
    // A new name each time gives the export something to send, so three runs make packets 1, 2 and
    // 3.
    f.writeRoster('A', {wrestler("Hub Owner", "Champ " + std::to_string(i))});
    ASSERT_EQ(f.exportFrom('A', t0).sequence, static_cast<uint64_t>(i));
  }
  const auto names = f.deliver('A', 'B');
  ASSERT_EQ(names.size(), 3u);
  // The names come in order of sequence, so index 1 is packet 2. B then applies 1 and holds 3.
  fs::remove(f.board('B').inboundFrom(f.board('A')) / names[1]);  // lost in transit
  f.import('B', t0);
  std::ostringstream status;
  // A minute after the import the gap is shown but the result is still 0, for the packet may just
  // be late.
  EXPECT_EQ(league::writeStatus(f.config('B'), league::LeagueFiles(f.board('B').dir), t0 + 60, status), 0) << status.str();
  EXPECT_NE(status.str().find("gap 2-2"), std::string::npos) << status.str();
  // Past the hold time (an hour here) the gap is the sysop's business, and export asks.
  std::ostringstream late;
  EXPECT_EQ(league::writeStatus(f.config('B'), league::LeagueFiles(f.board('B').dir), t0 + 7200, late), 1) << late.str();
  EXPECT_EQ(f.exportFrom('B', t0 + 7200).resends, 1);
  f.deliver('B', 'A');
  f.import('A', t0 + 7200);
  // The hub sends again the very packet that was lost, under its old name, and nothing else.
  EXPECT_EQ(f.deliver('A', 'B'), std::vector<std::string>{names[1]});
  // Two are applied: the packet sent again and number 3, held since the first import. The image
  // must then be that of Champ 3, which shows that they were applied in order.
  EXPECT_EQ(f.import('B', t0 + 7300).applied, 2);
  EXPECT_EQ(f.remote('B')[0].image, imageOf(wrestler("Hub Owner", "Champ 3")));
  std::ostringstream after;
  EXPECT_EQ(league::writeStatus(f.config('B'), league::LeagueFiles(f.board('B').dir), t0 + 7300, after), 0) << after.str();
}

TEST(LeagueExchange, AnImportThatCannotWriteTheLeagueFilesLeavesThePacketWhereItWas) {
  LeagueFixture f;
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  f.exportFrom('A');
  const auto names = f.deliver('A', 'B');
  ASSERT_EQ(names.size(), 1u);
  const fs::path delivered = f.board('B').inboundFrom(f.board('A')) / names[0];
  // state.dat cannot be replaced: the run fails after the packet was applied in memory.
  const fs::path state = f.board('B').dir / "league/state.dat";
  // A directory under this name can't be replaced by a file, which makes the save fail. B has
  // imported nothing yet, so the name is still free.
  fs::create_directories(state);
  EXPECT_ANY_THROW(f.import('B'));
  EXPECT_TRUE(fs::exists(delivered)) << "the packet is on no disk but the inbound";
  fs::remove(state);
  // The same packet is applied on the second try. Had the failed run left a note of it on disk, it
  // would now be turned away as a duplicate and its wrestler lost.
  EXPECT_EQ(f.import('B').applied, 1);
  EXPECT_FALSE(fs::exists(delivered));
  ASSERT_EQ(f.remote('B').size(), 1u);
  EXPECT_EQ(f.remote('B')[0].image, imageOf(wrestler("Hub Owner", "Hub Champ")));
}

TEST(LeagueExchange, ABusyLinkKeepsItsFilesQueuedUntilTheNextRun) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher")});
  const auto self = *league::parseAddress(f.board('B').address);
  const auto hub = *league::parseAddress(f.board('A').address);
  // The .bsy file beside a link's flow file is the mailers' usual sign that the link is in use. It
  // holds the number of the process that set it, by which the status can tell a stale flag from a
  // live one.
  const fs::path busy = league::flowStem(f.board('B').outbound(), self, hub).string() + "bsy";
  fs::create_directories(busy.parent_path());
  platform::replaceFileAtomically(busy, "999999999\n");  // no such process
  const league::ExportReport r = f.exportFrom('B');
  EXPECT_EQ(r.sequence, 1u);
  // The packet is made and numbered all the same; just handing it to the mailer is put off. So the
  // member's numbering goes on while the link is busy.
  EXPECT_EQ(r.waiting, 1);
  EXPECT_TRUE(f.deliver('B', 'A').empty());
  // A busy flag whose binkd is gone is the sysop's to know about.
  std::ostringstream status;
  league::writeStatus(f.config('B'), league::LeagueFiles(f.board('B').dir), LeagueFixture::kNow, status);
  EXPECT_NE(status.str().find("Stale busy flag " + busy.string()), std::string::npos) << status.str();
  fs::remove(busy);
  // There is nothing new to export, yet this run is what hands over the waiting packet once the
  // flag is gone.
  EXPECT_EQ(f.exportFrom('B').waiting, 0);
  std::ostringstream queued;
  league::writeStatus(f.config('B'), league::LeagueFiles(f.board('B').dir), LeagueFixture::kNow, queued);
  EXPECT_NE(queued.str().find("Waiting in binkd's outbound for board 1 AAA: 1 files"), std::string::npos)
      << queued.str();
  // The name holds the board and the sequence: 0002 and 00000001. It is the packet of the first
  // run, not one made anew.
  EXPECT_EQ(f.deliver('B', 'A'), std::vector<std::string>{"gl000200000001.gpk"});
}

TEST(LeagueExchange, AQueuedPacketThatCannotBeReadIsDroppedWithALine) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher")});
  const auto self = *league::parseAddress(f.board('B').address);
  const auto hub = *league::parseAddress(f.board('A').address);
  const fs::path busy = league::flowStem(f.board('B').outbound(), self, hub).string() + "bsy";
  fs::create_directories(busy.parent_path());
  platform::replaceFileAtomically(busy, "999999999\n");
  // The busy link leaves the packet in the queue, so that its kept copy can be spoiled before the
  // next run wants it.
  ASSERT_EQ(f.exportFrom('B').waiting, 1);
  // The kept copy is no file any more (a sysop's mistake): nothing to hand to binkd.
  const fs::path kept = f.board('B').dir / "league/sent/gl000200000001.gpk";
  fs::remove(kept);
  // A directory in the packet's place makes the name exist without being a file that can be read.
  fs::create_directories(kept);
  fs::remove(busy);
  // The entry is dropped and not kept for another try, since no later run could read the packet
  // either; the log line tells the sysop.
  EXPECT_EQ(f.exportFrom('B').waiting, 0);
  EXPECT_EQ(countLines(f.logOf('B'), "queued gl000200000001.gpk for board 1 dropped: the packet is not kept"), 1)
      << f.logOf('B');
  EXPECT_TRUE(f.deliver('B', 'A').empty());
}

// A node of board B: its caller, Pat, beats Bob args[1] times on the roster args[0].
GRAPPLON_CHILD_ROLE(patBeatsBob) {
  // Wrestlers are numbered from 1 in the order of the roster, so 2 is Pat and 1 is Bob. The child
  // opens the file for itself, as a second node would, and shares nothing with the import but the
  // file.
  roster::PlayerFile file = roster::PlayerFile::open(args[0]);
  for (int i = 0; i < std::stoi(args[1]); ++i) file.recordResults(2, roster::Outcome::win, 1, roster::Outcome::loss);
  return 0;
}

TEST(LeagueExchangeWhilePlaying, ANodeRecordingMatchesWhileImportRunsLosesNoResult) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher"), wrestler("Pat", "Pat Player")});
  f.propagate('B');
  const auto remoteOnC = f.remote('C');
  const RemoteWrestler* bob = findRemote(remoteOnC, 2);
  ASSERT_NE(bob, nullptr);
  constexpr int kMatches = 60;
  // The match numbers run from 1 to 60, so no half repeats another and all of them must count.
  for (int i = 1; i <= kMatches; ++i)
    league::queueHalf(f.board('C').dir, {3, static_cast<uint64_t>(i), 2, bob->id, league::HalfOutcome::loss});
  f.exportFrom('C');
  f.deliver('C', 'A');
  f.import('A');
  f.deliver('A', 'B');
  // A node of B: its caller, Pat, beats Bob again and again while the import runs.
  const fs::path roster = f.board('B').dir / "player.dat";
  // The child is started before the import so that both write the roster in the same span of time.
  Child node = startChild("patBeatsBob", {roster.string(), std::to_string(kMatches)});
  const league::ImportReport r = f.import('B');
  // This check comes before the roster is read, so that the child's last match is in the file.
  ASSERT_TRUE(node.succeeded());
  EXPECT_EQ(r.applied, 1);
  const auto records = f.roster('B');
  // Bob loses 60 times through the import and 60 times through the node, 120 in all. If either
  // side wrote back a record it had read before the other's change, some losses would vanish and
  // the count would fall short.
  EXPECT_EQ(roster::readCount(records[0].losses), 2 * kMatches);
  EXPECT_EQ(roster::readCount(records[0].score), -2 * kMatches);
  EXPECT_EQ(roster::readCount(records[1].wins), kMatches);
}

TEST(LeagueExchangeJoining, ABoardThatJoinsLateGetsTheLeagueSoFar) {
  LeagueFixture f;
  f.writeRoster('A', {wrestler("Hub Owner", "Hub Champ")});
  f.writeRoster('B', {wrestler("Bob", "Bone Crusher")});
  f.exportFrom('A');
  f.deliver('A', 'B');
  f.import('B');
  f.exportFrom('B');
  f.deliver('B', 'A');
  f.import('A');
  // C was not on line yet: what the hub queued for it never arrived.
  for (const std::string& name : f.deliver('A', 'C'))
    fs::remove(f.board('C').inboundFrom(f.board('A')) / name);
  ASSERT_TRUE(f.remote('C').empty());
  f.writeRoster('C', {wrestler("Cat", "Cat Claw")});
  // C's first export carries its own wrestler and also asks the hub for what it missed.
  EXPECT_EQ(f.exportFrom('C').resends, 1);
  f.deliver('C', 'A');
  f.import('A');
  f.deliver('A', 'C');
  f.import('C');
  const auto remote = f.remote('C');
  // The hub answers with B's wrestlers as well as its own. C's Cat is not among them, since a
  // board doesn't hold its own wrestlers as remote.
  ASSERT_EQ(remote.size(), 2u) << f.logOf('C');
  EXPECT_EQ(remote[0].board, 1);
  EXPECT_EQ(remote[1].board, 2);
  EXPECT_NE(f.logOf('A').find("board 3 joined: "), std::string::npos);
  // Only the first export asks.
  f.writeRoster('C', {wrestler("Cat", "Cat Claw II")});
  EXPECT_EQ(f.exportFrom('C').resends, 0);
}

// A node of the board args[0] recording Pat's loss to board 2's wrestler 555 in match
// 99, killed between queueing the home's half and counting the caller's: exit code 0
// when it died there.
GRAPPLON_CHILD_ROLE(nodeKilledBeforeCounting) {
  roster::PlayerFile file = roster::PlayerFile::open(std::filesystem::path(args[0]) / "player.dat");
  const league::MatchHalf theirs{2, 99, 1, 555, league::HalfOutcome::win};
  // The callback runs after the half is queued and before the roster is changed, and ends the
  // process there with code 0. The return of 1 is reached only if it didn't, so the test can tell
  // a crash at the right spot from a run to the end.
  league::recordLeagueMatch(args[0], file, 1, roster::Outcome::loss, theirs, [] { dieNow(0); });
  return 1;
}

TEST(LeagueExchangeLocalHalf, ANodeKilledBeforeCountingItsCallersHalfLeavesItToTheExport) {
  LeagueFixture f;
  f.writeRoster('B', {wrestler("Pat", "Pat Player")});
  const fs::path rosterPath = f.board('B').dir / "player.dat";
  // Killed between queueing the home's half and counting the caller's.
  ASSERT_EQ(startChild("nodeKilledBeforeCounting", {f.board('B').dir.string()}).exitCode(), 0);
  // The roster has no trace of the match yet. The caller's loss exists just in the queue, beside
  // the half for the opponent's home.
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 0);
  const league::ExportReport r = f.exportFrom('B');
  EXPECT_EQ(r.halves, 1);
  // The export finds the caller's half still open in the queue and counts it before the half for
  // the other board goes out.
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 1);
  // A whole match is counted at once, and no export counts it again.
  roster::PlayerFile file = roster::PlayerFile::open(rosterPath);
  const roster::WrestlerRecord after = league::recordLeagueMatch(
      f.board('B').dir, file, 1, roster::Outcome::loss, {2, 100, 1, 555, league::HalfOutcome::win});
  EXPECT_EQ(roster::readCount(after.losses), 2);
  // The second match's half is still exported, but the caller's side was counted when the match
  // was recorded. Losses stay at 2 here and after one more export, where a second count would make
  // 3.
  EXPECT_EQ(f.exportFrom('B').halves, 1);
  f.exportFrom('B');
  EXPECT_EQ(roster::readCount(f.roster('B')[0].losses), 2);
}

TEST(LeagueExchangeQuiet, TheLossOfABoardsLastPacketIsFoundWhenTheBoardStaysQuiet) {
  LeagueFixture f;
  const uint64_t t0 = LeagueFixture::kNow;
  f.writeRoster('A', {wrestler("Hub Owner", "Champ 1")});
  f.exportFrom('A', t0);
  f.deliver('A', 'B');
  f.import('B', t0);
  f.writeRoster('A', {wrestler("Hub Owner", "Champ 2")});
  // This is the last packet the hub has to send. A gap is normally noticed when a later number
  // arrives; here none will, so B must act on the silence itself.
  f.exportFrom('A', t0);
  // The hub's last packet is lost on its way to B, and the hub has nothing new to send.
  for (const std::string& name : f.deliver('A', 'B'))
    fs::remove(f.board('B').inboundFrom(f.board('A')) / name);
  EXPECT_EQ(f.exportFrom('B', t0 + 60).resends, 0) << "within the hold time nothing is asked";
  // The hold time is an hour in this league: after 60 seconds B still waits, after 7200 it asks
  // the hub.
  EXPECT_EQ(f.exportFrom('B', t0 + 7200).resends, 1);
  f.deliver('B', 'A');
  f.import('A', t0 + 7200);
  EXPECT_EQ(f.deliver('A', 'B'), std::vector<std::string>{"gl000100000002.gpk"});
  EXPECT_EQ(f.import('B', t0 + 7200).applied, 1);
  EXPECT_EQ(f.remote('B')[0].image, imageOf(wrestler("Hub Owner", "Champ 2")));
  // Asked again only after another hold time.
  EXPECT_EQ(f.exportFrom('B', t0 + 7300).resends, 0);
}

}  // namespace
}  // namespace grapplon::testing

namespace grapplon::testing {
namespace {

TEST(LeagueExchangeLimits, MoreWrestlersThanAPacketHoldsGoInTheNextPacketsEachWithinTheLimit) {
  LeagueFixture f;
  std::vector<roster::WrestlerRecord> many;
  // The loop runs up to and including the limit, which makes one wrestler more than a packet holds
  // and so forces a second packet.
  for (size_t i = 0; i <= league::kMaxWrestlersPerPacket; ++i)
    many.push_back(wrestler("Owner " + std::to_string(i), "W"));
  f.writeRoster('A', many);
  const league::ExportReport r = f.exportFrom('A');
  EXPECT_EQ(r.packets, 2);
  // The report gives the last number used, so two packets from a new hub make it 2.
  EXPECT_EQ(r.sequence, 2u);
  EXPECT_EQ(r.wrestlers, static_cast<int>(many.size()));
  for (uint64_t seq : {1, 2})
    EXPECT_LE(static_cast<long long>(fs::file_size(f.board('A').dir / "league/sent" / league::packetFileName(1, seq))),
              league::kMaxPacketSize);
  f.deliver('A', 'B');
  EXPECT_EQ(f.import('B').applied, 2);
  EXPECT_EQ(f.remote('B').size(), many.size());
}

TEST(LeagueQueuedHalf, ALineComesBackAsItWasWrittenAndAnythingElseIsNoHalf) {
  const league::QueuedHalf mine{{3, 77, 2, 555, league::HalfOutcome::loss},
                                league::LocalHalf{"Joe  Caller", roster::Outcome::win}};
  const std::string line = league::encodeQueuedHalf(mine);
  // The line holds the match number, the home board, the wrestler's id and the outcome (2 is a
  // loss), then the caller's own outcome (1 is a win) and name. The name comes last and runs to
  // the line end, so its two blanks in a row survive.
  EXPECT_EQ(line, "77 2 555 2 1 Joe  Caller\n");
  // The decoder takes the line without its line end. The match's board isn't in the line, so it is
  // passed in: 3 here.
  const auto back = league::decodeQueuedHalf(line.substr(0, line.size() - 1), 3);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->half.matchBoard, 3);
  EXPECT_EQ(back->half.matchNumber, 77u);
  EXPECT_EQ(back->half.wrestlerId, 555u);
  EXPECT_EQ(back->half.outcome, league::HalfOutcome::loss);
  EXPECT_EQ(back->local, mine.local);
  // Without the caller's part the line is still a valid half, for a match whose local side needs
  // no counting.
  const auto theirsOnly = league::decodeQueuedHalf("77 2 555 3", 3);
  ASSERT_TRUE(theirsOnly);
  EXPECT_FALSE(theirsOnly->local);
  // The cases are an empty line, a missing outcome, an outcome above 3, a board too large for 16
  // bits, a letter for the match number, and a stray letter after the outcome. A half-read line
  // must never become a result for some other wrestler.
  for (const char* bad : {"", "77 2 555", "77 2 555 4", "77 70000 555 1", "x 2 555 1", "77 2 555 1x"})
    EXPECT_FALSE(league::decodeQueuedHalf(bad, 3)) << bad;
}

}  // namespace
}  // namespace grapplon::testing
