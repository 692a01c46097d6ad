#include "league/export.h"

#include <sodium.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "league/match_halves.h"
#include "league/outgoing.h"
#include "league/status.h"
#include "league/wire.h"
#include "platform/folders.h"
#include "platform/locked_file.h"
#include "platform/text.h"
#include "roster/player_file.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

std::string ownerOf(const roster::RecordBytes& image) {
  return std::string(
      platform::withoutTrailingBlanks(std::string_view(reinterpret_cast<const char*>(image.data()), 30)));
}

std::string nameOf(const roster::RecordBytes& image) {
  return std::string(reinterpret_cast<const char*>(image.data()) + 30, 50);
}

// A random id no home wrestler has had; `taken` gets it.
uint64_t newWrestlerId(std::unordered_set<uint64_t>& taken) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  for (;;) {
    uint64_t id = 0;
    randombytes_buf(&id, sizeof id);
    if (id != 0 && taken.insert(id).second) return id;
  }
}

std::vector<roster::WrestlerRecord> homeRoster(const LeagueFiles& files) {
  const fs::path path = files.gameDir() / roster::kRosterFileName;
  if (platform::fileKindOf(path, files.calls()) != platform::FileKind::regular) return {};
  return roster::PlayerFile::open(path, files.calls()).readAllRecords();
}

std::string scoresBytes(const std::vector<ScoreRow>& rows) {
  ByteWriter w;
  for (const ScoreRow& s : rows) writeScoreRow(w, s);
  return std::move(w.str());
}

// Whether a packet would carry anything.
bool carriesNothing(const Packet& p) {
  return p.wrestlers.empty() && p.gone.empty() && p.halves.empty() && p.resends.empty() && !p.scores &&
         !p.memberList;
}

class Exporter {
 public:
  Exporter(const LeagueConfig& c, const fs::path& gameDir, uint64_t now, platform::SystemCalls& calls)
      : c_(c), files_(gameDir, calls), now_(now) {}
  ExportReport run();

 private:
  void queuedHalves();
  void homeWrestlers();
  void resends();
  void hubNews();
  void issue();

  const LeagueConfig& c_;
  LeagueFiles files_;
  uint64_t now_;
  LeagueState state_;
  Packet changes_;  // all this export gathers, before it is cut into packets
  ExportReport report_;
};

// The match halves the nodes queued since the last export: whole lines only, read from
// where the last export stopped. This board's own half of each was counted by its node,
// unless the node was killed first: it is counted now (exactly once, by its key).
void Exporter::queuedHalves() {
  const fs::path path = files_.path(kQueueFileName);
  if (platform::fileKindOf(path, files_.calls()) != platform::FileKind::regular) return;
  platform::LockedFile queue =
      platform::LockedFile::open(path, platform::LockedFile::Access::readNoFollow, 0, files_.calls());
  const long long length = queue.length();
  if (length <= static_cast<long long>(state_.outqSent)) return;
  std::string tail(static_cast<size_t>(length - static_cast<long long>(state_.outqSent)), '\0');
  queue.readExactly(tail.data(), tail.size(), static_cast<off_t>(state_.outqSent));
  queue.close();
  std::optional<roster::PlayerFile> roster;
  size_t at = 0;
  for (size_t end; (end = tail.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = tail.substr(at, end - at);
    const std::optional<QueuedHalf> q = decodeQueuedHalf(line, c_.self.id);
    if (!q) {
      files_.log(now_, std::string(kQueueFileName) + ": line passed over: " + line);
      continue;
    }
    changes_.halves.push_back(q->half);
    const fs::path rosterPath = files_.gameDir() / roster::kRosterFileName;
    if (q->local && platform::fileKindOf(rosterPath, files_.calls()) == platform::FileKind::regular) {
      if (!roster) roster.emplace(roster::PlayerFile::open(rosterPath, files_.calls()));
      countLocalHalf(*roster, q->local->owner, q->half.matchNumber, q->local->outcome);
    }
  }
  state_.outqSent += at;
}

// The home roster against what was last sent: new, changed and deleted wrestlers.
void Exporter::homeWrestlers() {
  std::unordered_map<std::string, roster::RecordBytes> current;
  std::vector<std::string> order;
  for (const roster::WrestlerRecord& r : homeRoster(files_)) {
    const roster::RecordBytes image = roster::encode(r);
    const std::string owner = ownerOf(image);
    if (owner.empty() || image[0] == ' ') continue;  // an empty record is no wrestler
    if (current.emplace(owner, image).second) order.push_back(owner);
  }
  std::set<std::string> known;
  for (HomeWrestler& h : state_.home) {
    if (h.gone) continue;
    auto it = current.find(h.owner);
    if (it == current.end()) {
      h.gone = true;
      ++h.revision;
      changes_.gone.push_back(WrestlerGone{h.id, h.revision});
      continue;
    }
    known.insert(h.owner);
    if (it->second != h.image) {
      h.image = it->second;
      ++h.revision;
      changes_.wrestlers.push_back(WrestlerUpdate{h.id, h.revision, h.image});
    }
  }
  std::unordered_set<uint64_t> taken;
  for (const HomeWrestler& h : state_.home) taken.insert(h.id);
  for (const std::string& owner : order) {
    if (known.count(owner)) continue;
    HomeWrestler h;
    h.id = newWrestlerId(taken);
    h.revision = 1;
    h.owner = owner;
    h.image = current[owner];
    changes_.wrestlers.push_back(WrestlerUpdate{h.id, h.revision, h.image});
    state_.home.push_back(std::move(h));
  }
}

// Resends for gaps that have waited the hold time (asked again after each hold time),
// and a member's first request for the league so far.
void Exporter::resends() {
  const uint64_t hold = static_cast<uint64_t>(c_.holdHours * 3600);
  for (auto& [origin, o] : state_.origins) {
    if (o.resendAsked && now_ < o.resendAsked + std::max<uint64_t>(hold, 1)) continue;
    const uint16_t asked = c_.isHub() ? origin : c_.hub.id;
    if (!o.gapSince && o.lastReceived && now_ >= o.lastReceived + std::max<uint64_t>(hold, 1) &&
        c_.board(origin)) {
      // Nothing from this board for the hold time: a quiet board, or its last packet was
      // lost, which no later packet would reveal. Anything after the last one applied is
      // asked for; the answer is nothing when the board was only quiet.
      changes_.resends.push_back(ResendRequest{asked, origin, o.lastApplied + 1, UINT64_MAX});
      o.resendAsked = now_;
      files_.log(now_, "asked board " + std::to_string(asked) + " for any packet after " +
                           std::to_string(o.lastApplied) + " of board " + std::to_string(origin));
      continue;
    }
    if (!o.gapSince || now_ < o.gapSince + hold) continue;
    const std::vector<uint64_t> held = heldSequences(c_, files_, origin);
    if (held.empty() || held.front() <= o.lastApplied + 1) continue;
    changes_.resends.push_back(ResendRequest{asked, origin, o.lastApplied + 1, held.front() - 1});
    o.resendAsked = now_;
    files_.log(now_, "asked board " + std::to_string(asked) + " for packets " + std::to_string(o.lastApplied + 1) +
                         "-" + std::to_string(held.front() - 1) + " of board " + std::to_string(origin));
  }
  // A member's first export, before anything of the league reached it, asks the hub for
  // the league so far: every board's wrestlers and the league scoreboard.
  if (!c_.isHub() && state_.nextSequence == 1 && state_.origins.empty()) {
    changes_.resends.push_back(ResendRequest{c_.hub.id, 0, 1, UINT64_MAX});
    files_.log(now_, "asked the hub for the league so far");
  }
}

// At the hub: its member list and the league scoreboard, whenever they changed.
void Exporter::hubNews() {
  if (!c_.isHub()) return;
  if (const auto members = changedMemberList(c_, files_))
    changes_.memberList = encodeMemberList(*members, c_.leagueId, c_.season, *c_.hubSeed);
  const std::vector<ScoreRow> rows = rankLeague(c_, files_, state_, files_.loadRemote());
  const std::string hash = toHex(hashOf(scoresBytes(rows)));
  if (hash != state_.scoresHash) {
    changes_.scores = rows;
    state_.scoresHash = hash;
    files_.saveScores(rows);
  }
}

// The changes as packets, none longer than a packet may be: the wrestlers, deletions and
// halves in runs, the resends, scoreboard and member list in the first.
void Exporter::issue() {
  report_.wrestlers = static_cast<int>(changes_.wrestlers.size());
  report_.gone = static_cast<int>(changes_.gone.size());
  report_.halves = static_cast<int>(changes_.halves.size());
  report_.resends = static_cast<int>(changes_.resends.size());
  report_.scores = changes_.scores.has_value();
  if (carriesNothing(changes_)) return;
  size_t wrestlers = 0, gone = 0, halves = 0;
  do {
    Packet p;
    p.leagueId = c_.leagueId;
    p.season = c_.season;
    p.origin = c_.self.id;
    p.created = now_;
    if (report_.packets == 0) {
      p.resends = changes_.resends;
      p.scores = changes_.scores;
      p.memberList = changes_.memberList;
    }
    auto run = [](const auto& all, size_t& from, size_t most) {
      const size_t n = std::min(most, all.size() - from);
      std::vector<typename std::decay_t<decltype(all)>::value_type> part(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                                         all.begin() + static_cast<std::ptrdiff_t>(from + n));
      from += n;
      return part;
    };
    p.wrestlers = run(changes_.wrestlers, wrestlers, kMaxWrestlersPerPacket);
    p.gone = run(changes_.gone, gone, kMaxWrestlersPerPacket);
    p.halves = run(changes_.halves, halves, kMaxHalvesPerPacket);
    issuePacket(c_, files_, state_, p, now_);
    report_.sequence = p.sequence;
    ++report_.packets;
  } while (wrestlers < changes_.wrestlers.size() || gone < changes_.gone.size() ||
           halves < changes_.halves.size());
}

ExportReport Exporter::run() {
  files_.create();
  LeagueLock lock(files_, true);
  state_ = files_.loadState();
  queuedHalves();
  homeWrestlers();
  resends();
  hubNews();
  issue();
  state_.lastExport = now_;
  files_.saveState(state_);
  if (changes_.memberList) files_.replace(files_.path(kMemberListFileName), *changes_.memberList);
  const size_t queued = state_.queue.size();
  report_.waiting = flushQueue(c_, files_, state_, now_);
  if (state_.queue.size() != queued) files_.saveState(state_);
  return report_;
}

}  // namespace

std::vector<ScoreRow> rankLeague(const LeagueConfig& config, const LeagueFiles& files, const LeagueState& state,
                                 const std::vector<RemoteWrestler>& remote) {
  std::vector<ScoreRow> rows;
  std::unordered_map<std::string, uint64_t> ids;
  for (const HomeWrestler& h : state.home)
    if (!h.gone) ids[h.owner] = h.id;
  auto row = [](uint16_t board, uint64_t id, const roster::RecordBytes& image) {
    const roster::WrestlerRecord r = roster::decode(image);
    ScoreRow s;
    s.board = board;
    s.wrestlerId = id;
    s.wrestlerName = nameOf(image);
    s.wins = static_cast<int16_t>(roster::readCount(r.wins));
    s.losses = static_cast<int16_t>(roster::readCount(r.losses));
    s.score = static_cast<int16_t>(s.wins - s.losses);
    return s;
  };
  for (const roster::WrestlerRecord& r : homeRoster(files)) {
    const roster::RecordBytes image = roster::encode(r);
    auto it = ids.find(ownerOf(image));
    if (it == ids.end()) continue;  // not yet sent to the league
    rows.push_back(row(config.self.id, it->second, image));
    ids.erase(it);  // a second record of the same owner is not the league's
  }
  for (const RemoteWrestler& w : remote)
    if (!w.gone && w.board != config.self.id && config.board(w.board)) rows.push_back(row(w.board, w.id, w.image));
  std::sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.wins != b.wins) return a.wins > b.wins;
    if (a.board != b.board) return a.board < b.board;
    return a.wrestlerId < b.wrestlerId;
  });
  if (rows.size() > kMaxScoreRows) rows.resize(kMaxScoreRows);
  return rows;
}

ExportReport exportPackets(const LeagueConfig& config, const fs::path& gameDir, uint64_t now,
                           platform::SystemCalls& calls) {
  Exporter exporter(config, gameDir, now, calls);
  return exporter.run();
}

}  // namespace grapplon::league
