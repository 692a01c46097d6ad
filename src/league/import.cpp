#include "league/import.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "league/match_halves.h"
#include "league/member_list.h"
#include "league/outgoing.h"
#include "league/refusal.h"
#include "league/store.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/locked_file.h"
#include "roster/player_file.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeenDays = 30;
constexpr uint64_t kDay = 86400;
constexpr uint64_t kMaxResendRange = 1000;

bool isPacketName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find(".gpk") != std::string::npos;
}

// Another board's wrestler as this board shows it: its texts with every control byte
// blanked (the board's own callers cannot type them; a roster edited by hand, or a board
// that is not what it claims, could send them).
roster::RecordBytes shownImage(roster::RecordBytes image) {
  blankControls(image.data(), 80);       // owner and wrestler name
  blankControls(image.data() + 96, 60);  // the two phrases
  return image;
}

struct Candidate {
  fs::path path;
  uint16_t link = 0;  // the board whose link delivered it (0: from league/held/)
  bool insecure = false;  // left in binkd's non-secure inbound
  std::string bytes;
  std::string hash;
  Packet packet;
};

class Importer {
 public:
  Importer(const LeagueConfig& c, const fs::path& gameDir, uint64_t now, platform::SystemCalls& calls)
      : c_(c), gameDir_(gameDir), files_(gameDir, calls), now_(now) {}

  ImportReport run();

 private:
  void refuse(const Candidate& cand, Refusal reason, const std::string& detail);
  // A name in `dir` not yet taken: `name`, else name.1, name.2 ...
  fs::path freeName(const fs::path& dir, const std::string& name) const;
  void scan(const fs::path& dir, uint16_t link);
  void look(Candidate& cand);
  void refuseInsecure(const fs::path& dir);
  void apply(const Candidate& cand);
  void applyHalf(const Packet& p, const MatchHalf& h);
  void takeMemberList(const Packet& p);
  void answerResend(const Packet& p, const ResendRequest& q);
  void publishMemberList();
  // One look at every inbound; false when it found nothing more to do.
  bool pass();
  void take(Candidate& cand, const Candidate*& previous);
  void finish(const std::string& stateBefore);
  platform::SystemCalls& calls() const { return files_.calls(); }
  std::string from(const Candidate& cand) const {
    const Board* b = c_.board(cand.link);
    if (cand.insecure) return "binkd's non-secure inbound";
    return cand.link == 0 ? "league/held" : b ? "link " + b->tag : "link ?";
  }

  // A copy: a member list from the hub changes which boards this run knows.
  LeagueConfig c_;
  fs::path gameDir_;
  LeagueFiles files_;
  uint64_t now_;
  ImportReport report_;
  LeagueState state_;
  std::vector<RemoteWrestler> remote_;
  std::map<std::pair<uint16_t, uint64_t>, size_t> remoteIndex_;  // (board, id) -> position
  bool remoteChanged_ = false;
  std::optional<std::vector<ScoreRow>> scores_;
  std::vector<Candidate> candidates_;
  // Packets of boards this board does not know (yet): looked at again once the pass's
  // packets, which may hold the hub's new member list, are applied.
  std::vector<Candidate> strangers_;
  // Packets applied in this run: removed from their folder only once the league files
  // that count them are written, so a run cut off in between leaves them to the next.
  std::set<fs::path> applied_;
  std::optional<roster::PlayerFile> roster_;
  std::optional<std::string> newMembers_;  // the member list this run published
};

fs::path Importer::freeName(const fs::path& dir, const std::string& name) const {
  fs::path p = dir / name;
  for (int i = 1; platform::fileKindOf(p, calls()) != platform::FileKind::none; ++i)
    p = dir / (name + "." + std::to_string(i));
  return p;
}

void Importer::refuse(const Candidate& cand, Refusal reason, const std::string& detail) {
  const std::string name = cand.path.filename().string();
  // Moved aside first, so that the one line says where the file is.
  std::string left;
  try {
    const fs::path dir = files_.path("refused") / refusalName(reason);
    platform::makeFolders(dir, calls());
    platform::moveFile(cand.path, freeName(dir, name), calls());
  } catch (const std::exception& e) {
    left = std::string(" (left where it is: ") + e.what() + ")";
  }
  if (reason == Refusal::duplicate) {
    ++report_.duplicates;
    files_.log(now_, "set aside " + name + " from " + from(cand) + ": duplicate: " + detail + left);
  } else {
    ++report_.refused;
    files_.log(now_, "refused " + name + " from " + from(cand) + ": " + refusalName(reason) + ": " + detail + left);
  }
}

void Importer::refuseInsecure(const fs::path& dir) {
  // What a caller without a session password left: whatever it holds, it did not come
  // over a link of this league, and it is never read.
  for (const std::string& name : platform::folderNames(dir, calls())) {
    if (!isPacketName(name)) continue;
    Candidate cand;
    cand.path = dir / name;
    cand.insecure = true;
    refuse(cand, Refusal::wrongLink, "delivered by a caller with no session password");
  }
}

void Importer::scan(const fs::path& dir, uint16_t link) {
  for (const std::string& name : platform::folderNames(dir, calls())) {
    if (!isPacketName(name)) continue;
    Candidate cand;
    cand.path = dir / name;
    cand.link = link;
    if (applied_.count(cand.path)) continue;
    // One file that cannot be taken never stops the others.
    try {
      look(cand);
    } catch (const std::exception& e) {
      files_.log(now_, "passed over " + name + " from " + from(cand) + ": " + e.what());
    }
  }
}

// Reads one inbound file, header first, and either refuses it or makes it a candidate.
void Importer::look(Candidate& cand) {
  const platform::FileKind kind = platform::fileKindOf(cand.path, calls());
  if (kind == platform::FileKind::none) return;  // gone meanwhile
  if (kind != platform::FileKind::regular) {
    // Never opened: a symlink could point at any file this board's user may read, and a
    // FIFO's open waits for a writer.
    refuse(cand, Refusal::corrupt, std::string(platform::fileKindName(kind)) + ", not a file");
    return;
  }
  platform::LockedFile file = platform::LockedFile::open(cand.path, platform::LockedFile::Access::readNoFollow, 0, calls());
  const long long length = file.length();
  if (length > kMaxPacketSize) {
    refuse(cand, Refusal::oversize,
           std::to_string(length) + " bytes, longer than any packet (" + std::to_string(kMaxPacketSize) + ")");
    return;
  }
  std::string header(static_cast<size_t>(std::min<long long>(length, kHeaderSize)), '\0');
  file.readExactly(header.data(), header.size(), 0);
  const std::optional<uint64_t> expected = packetLengthInHeader(header);
  if (expected && *expected == static_cast<uint64_t>(length)) {
    cand.bytes.resize(static_cast<size_t>(length));
    std::copy(header.begin(), header.end(), cand.bytes.begin());
    file.readExactly(cand.bytes.data() + header.size(), cand.bytes.size() - header.size(),
                     static_cast<off_t>(header.size()));
  } else {
    // The header alone tells what is wrong: the rest is never read.
    refuse(cand, Refusal::corrupt,
           length < static_cast<long long>(kHeaderSize + kTrailerSize) ? "only " + std::to_string(length) + " bytes"
           : expected ? "length " + std::to_string(length) + " does not match its header"
                      : "not a league packet");
    return;
  }
  file.close();
  cand.hash = hashOf(cand.bytes);
  ReadResult r = readPacket(cand.bytes, c_.key);
  cand.packet = std::move(r.packet);
  const Packet& p = cand.packet;
  if (r.failure != ReadFailure::none) {
    refuse(cand, refusalOf(r.failure), r.detail);
    return;
  }
  if (p.leagueId != c_.leagueId) {
    refuse(cand, Refusal::league, "a packet of another league");
    return;
  }
  if (p.season < c_.season) {
    refuse(cand, Refusal::staleEpoch,
           "season " + std::to_string(p.season) + ", this board plays season " + std::to_string(c_.season));
    return;
  }
  if (p.season > c_.season) {
    refuse(cand, Refusal::future,
           "season " + std::to_string(p.season) + ", this board plays season " + std::to_string(c_.season));
    return;
  }
  if (!c_.board(p.origin)) {
    if (c_.wasRemoved(p.origin)) {
      refuse(cand, Refusal::unknown, "origin board " + std::to_string(p.origin) + " was removed from the league");
    } else if (c_.isHub()) {
      refuse(cand, Refusal::unknown, "origin board " + std::to_string(p.origin) + " is not in the league");
    } else {
      strangers_.push_back(std::move(cand));
    }
    return;
  }
  if (p.origin == c_.self.id) {
    refuse(cand, Refusal::wrongLink, "a packet of this board's own came back");
    return;
  }
  // The hub takes a packet only from the link of the board that made it; a member
  // takes packets only from the hub's link (the only inbound it scans).
  if (cand.link != 0 && c_.isHub() && cand.link != p.origin) {
    refuse(cand, Refusal::wrongLink,
           "origin board " + std::to_string(p.origin) + " delivered by the link of board " +
               std::to_string(cand.link));
    return;
  }
  candidates_.push_back(std::move(cand));
}

void Importer::applyHalf(const Packet& p, const MatchHalf& h) {
  const std::string matchId = std::to_string(h.matchBoard) + "-" + std::to_string(h.matchNumber);
  if (h.matchBoard != p.origin) {
    files_.log(now_, "match " + matchId + " in a packet of board " + std::to_string(p.origin) +
                         " passed over: not played there");
    return;
  }
  const auto home = std::find_if(state_.home.begin(), state_.home.end(),
                                 [&](const HomeWrestler& w) { return w.id == h.wrestlerId && !w.gone; });
  if (home == state_.home.end()) {
    files_.log(now_, "match " + matchId + " passed over: wrestler " + std::to_string(h.wrestlerId) +
                         " is no longer here");
    return;
  }
  if (!roster_) roster_.emplace(roster::PlayerFile::open(gameDir_ / roster::kRosterFileName, calls()));
  const roster::Outcome outcome = rosterOutcomeOf(h.outcome);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto n = roster_->findOwner(home->owner);
    if (!n) break;
    switch (roster_->applyChanges(matchId, {{*n, outcome, home->owner}}).applied) {
      case roster::PlayerFile::Applied::applied:
        files_.log(now_, "match " + matchId + ": " + outcomeWord(h.outcome) + " for " + home->owner);
        return;
      case roster::PlayerFile::Applied::alreadyApplied:
        return;
      case roster::PlayerFile::Applied::otherOwner:
        continue;  // renumbered by the sysop's editor since it was looked up
    }
  }
  files_.log(now_, "match " + matchId + " passed over: " + home->owner + " is not on the roster");
}

void Importer::apply(const Candidate& cand) {
  const Packet& p = cand.packet;
  auto slot = [&](uint64_t id) -> RemoteWrestler* {
    auto it = remoteIndex_.find({p.origin, id});
    return it == remoteIndex_.end() ? nullptr : &remote_[it->second];
  };
  auto put = [&](uint64_t id, uint32_t revision, bool gone, const roster::RecordBytes* image) {
    RemoteWrestler* w = slot(id);
    if (w && w->revision >= revision) return;  // as new already: a repeat changes nothing
    if (!w) {
      remoteIndex_[{p.origin, id}] = remote_.size();
      remote_.push_back(RemoteWrestler{p.origin, id, 0, false, {}});
      w = &remote_.back();
    }
    w->revision = revision;
    w->gone = gone;
    if (image) w->image = shownImage(*image);
    remoteChanged_ = true;
  };
  for (const WrestlerUpdate& u : p.wrestlers) put(u.id, u.revision, false, &u.image);
  for (const WrestlerGone& g : p.gone) put(g.id, g.revision, true, nullptr);
  for (const MatchHalf& h : p.halves)
    if (h.homeBoard == c_.self.id) applyHalf(p, h);
  for (const ResendRequest& q : p.resends)
    if (q.to == c_.self.id) answerResend(p, q);
  if (p.memberList && p.origin == c_.hub.id && !c_.isHub()) takeMemberList(p);
  if (p.scores && p.origin == c_.hub.id) {
    scores_ = *p.scores;
    for (ScoreRow& s : *scores_)
      blankControls(reinterpret_cast<unsigned char*>(s.wrestlerName.data()), s.wrestlerName.size());
  }
  // The hub keeps every packet it applied, for resends and for new members, and sends it
  // on to every member but its origin.
  if (c_.isHub()) {
    const std::string name = packetFileName(p.origin, p.sequence);
    files_.replace(files_.path("sent") / name, cand.bytes);
    for (const Board& m : c_.members)
      if (m.id != p.origin) state_.queue.push_back(QueuedFile{m.id, name});
  }
}

// A resend asked of this board: the packets it keeps, queued again for the asking link.
void Importer::answerResend(const Packet& p, const ResendRequest& q) {
  const uint16_t link = c_.isHub() ? p.origin : c_.hub.id;
  int found = 0;
  if (q.origin == 0) {
    // A board new to the league asks for the league so far: every packet kept here,
    // of every board but its own, in order.
    std::vector<std::string> names;
    for (const std::string& name : platform::folderNames(files_.path("sent"), calls()))
      if (name.size() == 18 && name.rfind("gl", 0) == 0 &&
          std::strtoul(name.substr(2, 4).c_str(), nullptr, 16) != p.origin)
        names.push_back(name);
    for (const std::string& name : names) state_.queue.push_back(QueuedFile{link, name});
    files_.log(now_, "board " + std::to_string(p.origin) + " joined: " + std::to_string(names.size()) +
                         " packets of the league so far sent to it");
    return;
  }
  for (uint64_t seq = q.first; seq <= q.last && seq < q.first + kMaxResendRange; ++seq) {
    const std::string name = packetFileName(q.origin, seq);
    if (platform::fileKindOf(files_.path("sent") / name, calls()) != platform::FileKind::regular) {
      if (q.last == UINT64_MAX) break;  // "anything after": nothing more was made
      continue;
    }
    state_.queue.push_back(QueuedFile{link, name});
    ++found;
  }
  files_.log(now_, "board " + std::to_string(p.origin) + " asked for packets " + std::to_string(q.first) +
                       "-" + std::to_string(q.last) + " of board " + std::to_string(q.origin) + ": " +
                       std::to_string(found) + " sent again");
}

// The hub's word on who is in the league: taken when the hub's key signed it and it is
// newer than the list this board has (see member_list.h).
void Importer::takeMemberList(const Packet& p) {
  const std::string where = "the member list in packet " + std::to_string(p.sequence) + " of the hub";
  if (!c_.hubKey) {
    files_.log(now_, where + " passed over: league.cfg names no hub-key to check it with");
    return;
  }
  const auto list = readMemberList(*p.memberList, c_.leagueId, c_.season, *c_.hubKey);
  if (!list) {
    files_.log(now_, where + " refused: it does not carry the hub's signature");
    return;
  }
  if (list->revision <= c_.membersRevision) return;  // an older list (a packet sent again)
  const LeagueConfig before = c_;
  files_.replace(files_.path(kMemberListFileName), *p.memberList);
  c_ = loadConfig(gameDir_, true, calls());
  std::string change;
  for (const Board* b : c_.boards())
    if (!before.board(b->id)) change += ", added " + std::to_string(b->id) + " " + b->tag;
  for (const Board* b : before.boards())
    if (!c_.board(b->id)) change += ", removed " + std::to_string(b->id) + " " + b->tag;
  if (c_.wasRemoved(c_.self.id)) change += ", this board is no longer listed";
  files_.log(now_, "member list " + std::to_string(list->revision) + " from the hub" +
                       (change.empty() ? ": no board added or removed" : change));
}

// A member list the hub has not published yet goes out before anything it forwards, so
// that every member knows a new board before that board's packets reach it.
void Importer::publishMemberList() {
  const auto list = changedMemberList(c_, files_);
  if (!list) return;
  Packet p;
  p.leagueId = c_.leagueId;
  p.season = c_.season;
  p.origin = c_.self.id;
  p.created = now_;
  p.memberList = encodeMemberList(*list, c_.leagueId, c_.season, *c_.hubSeed);
  issuePacket(c_, files_, state_, p, now_);
  newMembers_ = p.memberList;
}

// One candidate, in sequence order: a duplicate or replay refused, the next in sequence
// applied, one past a gap held.
void Importer::take(Candidate& cand, const Candidate*& previous) {
  const Packet& p = cand.packet;
  OriginState& o = state_.origins[p.origin];
  const bool sameAsPrevious =
      previous && previous->packet.origin == p.origin && previous->packet.sequence == p.sequence;
  if (p.sequence <= o.lastApplied || sameAsPrevious) {
    const auto seen = o.seen.find(p.sequence);
    const std::string& earlier = sameAsPrevious ? previous->hash : seen != o.seen.end() ? seen->second.hash : "";
    const std::string what = "packet " + std::to_string(p.sequence) + " of board " + std::to_string(p.origin);
    if (!earlier.empty() && earlier == cand.hash)
      refuse(cand, Refusal::duplicate, what + " was applied before");
    else
      refuse(cand, Refusal::replay, what + " is already applied, and these are other bytes");
    return;
  }
  previous = &cand;
  if (cand.link != 0) o.lastReceived = now_;
  if (p.sequence == o.lastApplied + 1) {
    apply(cand);
    o.lastApplied = p.sequence;
    o.seen[p.sequence] = SeenPacket{now_, cand.hash};
    ++report_.applied;
    files_.log(now_, "applied " + cand.path.filename().string() + " from " + from(cand) + ": board " +
                         std::to_string(p.origin) + " packet " + std::to_string(p.sequence) + ", " +
                         std::to_string(p.wrestlers.size()) + " wrestlers, " + std::to_string(p.gone.size()) +
                         " gone, " + std::to_string(p.halves.size()) + " match halves");
    applied_.insert(cand.path);
    return;
  }
  // Past a gap: waits in league/held/ for the packets before it.
  if (cand.link != 0) {
    const fs::path held = files_.path("held") / packetFileName(p.origin, p.sequence);
    platform::moveFile(cand.path, held, calls());
    cand.path = held;
    files_.log(now_, "held " + held.filename().string() + ": board " + std::to_string(p.origin) + " packet " +
                         std::to_string(p.sequence) + " waits for " + std::to_string(o.lastApplied + 1));
    ++report_.held;
  }
  if (!o.gapSince) o.gapSince = now_;
}

bool Importer::pass() {
  candidates_.clear();
  scan(files_.path("held"), 0);
  if (c_.isHub()) {
    for (const Board& m : c_.members) scan(m.inbound, m.id);
  } else {
    scan(c_.hub.inbound, c_.hub.id);
  }
  if (!c_.insecureInbound.empty()) refuseInsecure(c_.insecureInbound);

  // Per origin, in sequence order; the copy already held comes first among equals.
  std::stable_sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
    if (a.packet.origin != b.packet.origin) return a.packet.origin < b.packet.origin;
    if (a.packet.sequence != b.packet.sequence) return a.packet.sequence < b.packet.sequence;
    return (a.link == 0) > (b.link == 0);
  });
  const Candidate* previous = nullptr;
  std::set<uint16_t> origins;
  for (Candidate& cand : candidates_) {
    origins.insert(cand.packet.origin);
    take(cand, previous);
  }
  // A gap closed once nothing of its origin is held any longer.
  for (uint16_t origin : origins) {
    OriginState& o = state_.origins[origin];
    const bool stillHeld = std::any_of(candidates_.begin(), candidates_.end(), [&](const Candidate& cand) {
      return cand.packet.origin == origin && cand.path.parent_path() == files_.path("held") &&
             !applied_.count(cand.path) && platform::fileKindOf(cand.path, calls()) != platform::FileKind::none;
    });
    if (!stillHeld) o.gapSince = o.resendAsked = 0;
    std::erase_if(o.seen, [&](const auto& entry) { return entry.second.when + kSeenDays * kDay < now_; });
  }
  // A stranger the member list just introduced waits in its inbound for the next pass;
  // any other is refused.
  bool introduced = false;
  for (Candidate& cand : strangers_) {
    if (c_.board(cand.packet.origin)) {
      introduced = true;
      continue;
    }
    refuse(cand, Refusal::unknown, "origin board " + std::to_string(cand.packet.origin) + " is not in the league");
  }
  strangers_.clear();
  return introduced ||
         std::any_of(candidates_.begin(), candidates_.end(), [](const Candidate& c) { return c.link != 0; });
}

// The league files that count what was applied, then the packets taken out of their
// folders, then what is queued handed to binkd.
void Importer::finish(const std::string& stateBefore) {
  if (remoteChanged_) files_.saveRemote(remote_);
  if (scores_) files_.saveScores(*scores_);
  if (encodeState(state_) != stateBefore) files_.saveState(state_);
  if (newMembers_) files_.replace(files_.path(kMemberListFileName), *newMembers_);
  for (const fs::path& path : applied_) platform::removeFile(path, calls());
  // What the hub forwards and the resends asked for go to binkd at once.
  const size_t queued = state_.queue.size();
  flushQueue(c_, files_, state_, now_);
  if (state_.queue.size() != queued) files_.saveState(state_);
}

ImportReport Importer::run() {
  files_.create();
  LeagueLock lock(files_, false);
  if (!lock.held()) {
    report_.busy = true;
    return report_;
  }
  state_ = files_.loadState();
  const std::string stateBefore = encodeState(state_);
  publishMemberList();
  remote_ = files_.loadRemote();
  for (size_t i = 0; i < remote_.size(); ++i) remoteIndex_[{remote_[i].board, remote_[i].id}] = i;
  if (platform::fileKindOf(gameDir_ / roster::kRosterFileName, calls()) == platform::FileKind::regular)
    roster_.emplace(roster::PlayerFile::open(gameDir_ / roster::kRosterFileName, calls()));
  // A second import started meanwhile (binkd's exec while cron's runs) leaves the work
  // to this one, so the inbound is looked at again until a pass finds nothing new.
  constexpr int kPasses = 20;
  for (int n = 0; n < kPasses && pass(); ++n) {
  }
  finish(stateBefore);
  return report_;
}

}  // namespace

ImportReport importPackets(const LeagueConfig& config, const fs::path& gameDir, uint64_t now,
                           platform::SystemCalls& calls) {
  Importer importer(config, gameDir, now, calls);
  return importer.run();
}

}  // namespace grapplon::league
