#include "league/exchange.h"

#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "league/member_list.h"
#include "league/outbound.h"
#include "league/wire.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/locked_file.h"
#include "platform/text.h"
#include "roster/player_file.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeenDays = 30;
constexpr uint64_t kDay = 86400;
constexpr uint64_t kMaxResendRange = 1000;

std::string ownerOf(const roster::RecordBytes& image) {
  return std::string(
      platform::withoutTrailingBlanks(std::string_view(reinterpret_cast<const char*>(image.data()), 30)));
}

std::string nameOf(const roster::RecordBytes& image) {
  return std::string(reinterpret_cast<const char*>(image.data()) + 30, 50);
}

// A name in `dir` not yet taken: `name`, else name.1, name.2 ...
fs::path freeName(const fs::path& dir, const std::string& name) {
  fs::path p = dir / name;
  for (int i = 1; platform::fileKindOf(p) != platform::FileKind::none; ++i)
    p = dir / (name + "." + std::to_string(i));
  return p;
}

bool isPacketName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find(".gpk") != std::string::npos;
}

// Another board's wrestler as this board shows it: its texts with every control byte
// blanked (the board's own callers cannot type them; a roster edited by hand, or a board
// that is not what it claims, could send them).
roster::RecordBytes shownImage(roster::RecordBytes image) {
  blankControls(image.data(), 80);        // owner and wrestler name
  blankControls(image.data() + 96, 60);   // the two phrases
  return image;
}

const char* outcomeWord(HalfOutcome o) {
  return o == HalfOutcome::win ? "win" : o == HalfOutcome::loss ? "loss" : "even";
}

int flushQueue(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, uint64_t now);
void issuePacket(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, Packet& p, uint64_t now);
std::optional<MemberList> changedMemberList(const LeagueConfig& c, const LeagueFiles& files);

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
  Importer(const LeagueConfig& c, const fs::path& gameDir, uint64_t now)
      : c_(c), gameDir_(gameDir), files_(gameDir), now_(now) {}

  ImportReport run();

 private:
  void refuse(const Candidate& cand, const std::string& reason, const std::string& detail);
  void scan(const fs::path& dir, uint16_t link);
  void look(Candidate& cand);
  void refuseInsecure(const fs::path& dir);
  void apply(const Candidate& cand);
  void applyHalf(const Packet& p, const MatchHalf& h);
  void takeMemberList(const Packet& p);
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
};

void Importer::refuse(const Candidate& cand, const std::string& reason, const std::string& detail) {
  const std::string name = cand.path.filename().string();
  // Moved aside first, so that the one line says where the file is.
  std::string left;
  try {
    const fs::path dir = files_.path("refused") / reason;
    platform::makeFolders(dir);
    platform::moveFile(cand.path, freeName(dir, name));
  } catch (const std::exception& e) {
    left = std::string(" (left where it is: ") + e.what() + ")";
  }
  if (reason == "duplicate") {
    ++report_.duplicates;
    files_.log(now_, "set aside " + name + " from " + from(cand) + ": duplicate: " + detail + left);
  } else {
    ++report_.refused;
    files_.log(now_, "refused " + name + " from " + from(cand) + ": " + reason + ": " + detail + left);
  }
}

void Importer::refuseInsecure(const fs::path& dir) {
  // What a caller without a session password left: whatever it holds, it did not come
  // over a link of this league, and it is never read.
  for (const std::string& name : platform::folderNames(dir)) {
    if (!isPacketName(name)) continue;
    Candidate cand;
    cand.path = dir / name;
    cand.insecure = true;
    refuse(cand, "wrong-link", "delivered by a caller with no session password");
  }
}

void Importer::scan(const fs::path& dir, uint16_t link) {
  for (const std::string& name : platform::folderNames(dir)) {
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
  const platform::FileKind kind = platform::fileKindOf(cand.path);
  if (kind == platform::FileKind::none) return;  // gone meanwhile
  if (kind != platform::FileKind::regular) {
    // Never opened: a symlink could point at any file this board's user may read, and a
    // FIFO's open waits for a writer.
    refuse(cand, "corrupt", std::string(platform::fileKindName(kind)) + ", not a file");
    return;
  }
  platform::LockedFile file = platform::LockedFile::open(cand.path, platform::LockedFile::Access::readNoFollow);
  const long long length = file.length();
  if (length > kMaxPacketSize) {
    refuse(cand, "oversize",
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
    refuse(cand, "corrupt",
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
    refuse(cand, failureName(r.failure), r.detail);
    return;
  }
  if (p.leagueId != c_.leagueId) {
    refuse(cand, "league", "a packet of another league");
    return;
  }
  if (p.season < c_.season) {
    refuse(cand, "stale-epoch",
           "season " + std::to_string(p.season) + ", this board plays season " + std::to_string(c_.season));
    return;
  }
  if (p.season > c_.season) {
    refuse(cand, "future",
           "season " + std::to_string(p.season) + ", this board plays season " + std::to_string(c_.season));
    return;
  }
  if (!c_.board(p.origin)) {
    if (c_.wasRemoved(p.origin)) {
      refuse(cand, "unknown", "origin board " + std::to_string(p.origin) + " was removed from the league");
    } else if (c_.isHub()) {
      refuse(cand, "unknown", "origin board " + std::to_string(p.origin) + " is not in the league");
    } else {
      strangers_.push_back(std::move(cand));
    }
    return;
  }
  if (p.origin == c_.self.id) {
    refuse(cand, "wrong-link", "a packet of this board's own came back");
    return;
  }
  // The hub takes a packet only from the link of the board that made it; a member
  // takes packets only from the hub's link (the only inbound it scans).
  if (cand.link != 0 && c_.isHub() && cand.link != p.origin) {
    refuse(cand, "wrong-link",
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
  if (!roster_) roster_.emplace(roster::PlayerFile::open(gameDir_ / roster::kRosterFileName));
  const roster::Outcome outcome = h.outcome == HalfOutcome::win    ? roster::Outcome::win
                                  : h.outcome == HalfOutcome::loss ? roster::Outcome::loss
                                                                   : roster::Outcome::even;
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
  for (const ResendRequest& q : p.resends) {
    if (q.to != c_.self.id) continue;
    const uint16_t link = c_.isHub() ? p.origin : c_.hub.id;
    int found = 0;
    if (q.origin == 0) {
      // A board new to the league asks for the league so far: every packet kept here,
      // of every board but its own, in order.
      std::vector<std::string> names;
      std::error_code ec;
      for (fs::directory_iterator it(files_.path("sent"), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 18 && name.rfind("gl", 0) == 0 &&
            std::strtoul(name.substr(2, 4).c_str(), nullptr, 16) != p.origin)
          names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) state_.queue.push_back(QueuedFile{link, name});
      files_.log(now_, "board " + std::to_string(p.origin) + " joined: " + std::to_string(names.size()) +
                           " packets of the league so far sent to it");
      continue;
    }
    for (uint64_t seq = q.first; seq <= q.last && seq < q.first + kMaxResendRange; ++seq) {
      const std::string name = packetFileName(q.origin, seq);
      if (!fs::exists(files_.path("sent") / name)) {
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
    platform::replaceFileAtomically(files_.path("sent") / name, cand.bytes);
    for (const Board& m : c_.members)
      if (m.id != p.origin) state_.queue.push_back(QueuedFile{m.id, name});
  }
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
  platform::replaceFileAtomically(files_.path(kMemberListFileName), *p.memberList);
  c_ = loadConfig(gameDir_);
  std::string change;
  for (const Board* b : c_.boards())
    if (!before.board(b->id)) change += ", added " + std::to_string(b->id) + " " + b->tag;
  for (const Board* b : before.boards())
    if (!c_.board(b->id)) change += ", removed " + std::to_string(b->id) + " " + b->tag;
  if (c_.wasRemoved(c_.self.id)) change += ", this board is no longer listed";
  files_.log(now_, "member list " + std::to_string(list->revision) + " from the hub" +
                       (change.empty() ? ": no board added or removed" : change));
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
  // A member list the hub has not published yet goes out before anything it forwards, so
  // that every member knows a new board before that board's packets reach it.
  std::optional<std::string> newMembers;
  if (const auto list = changedMemberList(c_, files_)) {
    Packet p;
    p.leagueId = c_.leagueId;
    p.season = c_.season;
    p.origin = c_.self.id;
    p.created = now_;
    p.memberList = encodeMemberList(*list, c_.leagueId, c_.season, *c_.hubSeed);
    issuePacket(c_, files_, state_, p, now_);
    newMembers = p.memberList;
  }
  remote_ = files_.loadRemote();
  for (size_t i = 0; i < remote_.size(); ++i)
    remoteIndex_[{remote_[i].board, remote_[i].id}] = i;
  if (fs::exists(gameDir_ / roster::kRosterFileName))
    roster_.emplace(roster::PlayerFile::open(gameDir_ / roster::kRosterFileName));

  // A second import started meanwhile (binkd's exec while cron's runs) leaves the work
  // to this one, so the inbound is looked at again until a pass finds nothing new.
  constexpr int kPasses = 20;
  for (int pass = 0; pass < kPasses; ++pass) {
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
      const Packet& p = cand.packet;
      OriginState& o = state_.origins[p.origin];
      origins.insert(p.origin);
      const bool sameAsPrevious =
          previous && previous->packet.origin == p.origin && previous->packet.sequence == p.sequence;
      if (p.sequence <= o.lastApplied || sameAsPrevious) {
        const auto seen = o.seen.find(p.sequence);
        const std::string& earlier = sameAsPrevious         ? previous->hash
                                     : seen != o.seen.end() ? seen->second.hash
                                                            : "";
        if (!earlier.empty() && earlier == cand.hash)
          refuse(cand, "duplicate",
                 "packet " + std::to_string(p.sequence) + " of board " + std::to_string(p.origin) +
                     " was applied before");
        else
          refuse(cand, "replay",
                 "packet " + std::to_string(p.sequence) + " of board " + std::to_string(p.origin) +
                     " is already applied, and these are other bytes");
        continue;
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
                             std::to_string(p.wrestlers.size()) + " wrestlers, " +
                             std::to_string(p.gone.size()) + " gone, " + std::to_string(p.halves.size()) +
                             " match halves");
        applied_.insert(cand.path);
        continue;
      }
      // Past a gap: waits in league/held/ for the packets before it.
      if (cand.link != 0) {
        const fs::path held = files_.path("held") / packetFileName(p.origin, p.sequence);
        platform::moveFile(cand.path, held);
        cand.path = held;
        files_.log(now_, "held " + held.filename().string() + ": board " + std::to_string(p.origin) +
                             " packet " + std::to_string(p.sequence) + " waits for " +
                             std::to_string(o.lastApplied + 1));
        ++report_.held;
      }
      if (!o.gapSince) o.gapSince = now_;
    }
    // A gap closed once nothing of its origin is held any longer.
    for (uint16_t origin : origins) {
      OriginState& o = state_.origins[origin];
      const bool stillHeld = std::any_of(candidates_.begin(), candidates_.end(), [&](const Candidate& cand) {
        return cand.packet.origin == origin && cand.path.parent_path() == files_.path("held") &&
               !applied_.count(cand.path) && fs::exists(cand.path);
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
      refuse(cand, "unknown", "origin board " + std::to_string(cand.packet.origin) + " is not in the league");
    }
    strangers_.clear();
    if (!introduced &&
        std::none_of(candidates_.begin(), candidates_.end(), [](const Candidate& c) { return c.link != 0; }))
      break;
  }
  if (remoteChanged_) files_.saveRemote(remote_);
  if (scores_) files_.saveScores(*scores_);
  if (encodeState(state_) != stateBefore) files_.saveState(state_);
  if (newMembers) platform::replaceFileAtomically(files_.path(kMemberListFileName), *newMembers);
  for (const fs::path& path : applied_) fs::remove(path);
  // What the hub forwards and the resends asked for go to binkd at once.
  const size_t queued = state_.queue.size();
  flushQueue(c_, files_, state_, now_);
  if (state_.queue.size() != queued) files_.saveState(state_);
  return report_;
}

// Gives `p` this board's next sequence number, keeps it in league/sent/ and queues it
// for the links (at the hub, every member; elsewhere, the hub).
void issuePacket(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, Packet& p, uint64_t now) {
  p.sequence = state.nextSequence;
  const std::string name = packetFileName(c.self.id, p.sequence);
  // The packet is kept before the state that counts it is written: a kill between the
  // two leaves a packet nobody was given, made again with the same number next time.
  platform::replaceFileAtomically(files.path("sent") / name, encodePacket(p, c.key));
  if (c.isHub()) {
    for (const Board& m : c.members) state.queue.push_back(QueuedFile{m.id, name});
  } else {
    state.queue.push_back(QueuedFile{c.hub.id, name});
  }
  ++state.nextSequence;
  files.log(now, "made " + name + ": " + std::to_string(p.wrestlers.size()) + " wrestlers, " +
                     std::to_string(p.gone.size()) + " gone, " + std::to_string(p.halves.size()) + " match halves" +
                     (p.scores ? ", the league scoreboard" : "") + (p.memberList ? ", the member list" : ""));
}

// At the hub: the member list, when it differs from the one last published.
std::optional<MemberList> changedMemberList(const LeagueConfig& c, const LeagueFiles& files) {
  if (!c.isHub() || !c.hubSeed || !c.hubKey) return std::nullopt;
  const auto bytes = platform::readWholeFile(files.path(kMemberListFileName), false);
  const std::optional<MemberList> previous =
      bytes ? readMemberList(*bytes, c.leagueId, c.season, *c.hubKey) : std::nullopt;
  MemberList now = c.memberList(previous);
  if (previous && now.revision == previous->revision) return std::nullopt;
  return now;
}

// Hands the queued files to binkd; what a busy link cannot take stays queued.
int flushQueue(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, uint64_t now) {
  std::vector<QueuedFile> left;
  std::set<uint16_t> busy;
  for (const QueuedFile& q : state.queue) {
    const Board* link = c.board(q.board);
    const std::optional<std::string> stored = platform::readWholeFile(files.path("sent") / q.packetName, false);
    if (!link || link->id == c.self.id || !stored) {
      files.log(now, "queued " + q.packetName + " for board " + std::to_string(q.board) +
                         " dropped: " + (link ? "the packet is not kept" : "no such board"));
      continue;
    }
    if (busy.count(q.board)) {
      left.push_back(q);
      continue;
    }
    char dirName[8];
    std::snprintf(dirName, sizeof dirName, "%04x", q.board);
    const fs::path outDir = files.path("out") / dirName;
    fs::create_directories(outDir);
    const fs::path out = outDir / q.packetName;
    platform::replaceFileAtomically(out, *stored);
    if (!attachFile(c.outbound, c.self.address, link->address, c.flavour, out)) {
      busy.insert(q.board);
      left.push_back(q);
    }
  }
  state.queue = std::move(left);
  return static_cast<int>(state.queue.size());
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

std::vector<uint64_t> heldSequences(const LeagueFiles& files, const LeagueConfig& c, uint16_t origin) {
  std::vector<uint64_t> out;
  std::error_code ec;
  for (fs::directory_iterator it(files.path("held"), ec), end; !ec && it != end; it.increment(ec)) {
    const auto bytes = platform::readWholeFile(it->path(), false);
    if (!bytes) continue;
    const ReadResult r = readPacket(*bytes, c.key);
    if (r.failure == ReadFailure::none && r.packet.origin == origin) out.push_back(r.packet.sequence);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<roster::WrestlerRecord> homeRoster(const fs::path& gameDir) {
  const fs::path path = gameDir / roster::kRosterFileName;
  if (!fs::exists(path)) return {};
  return roster::PlayerFile::open(path).readAllRecords();
}

std::string scoresBytes(const std::vector<ScoreRow>& rows) {
  ByteWriter w;
  for (const ScoreRow& s : rows) writeScoreRow(w, s);
  return std::move(w.str());
}

// The outcome codes of a local half in outq.dat: 1 win, 2 loss, 3 even.
unsigned localOutcomeCode(roster::Outcome o) {
  return o == roster::Outcome::win ? 1 : o == roster::Outcome::loss ? 2 : 3;
}

// This board's own half of a league match, counted once by its match number.
void countLocalHalf(roster::PlayerFile& roster, const std::string& owner, uint64_t matchNumber,
                    roster::Outcome outcome) {
  const std::string matchId = "local-" + std::to_string(matchNumber);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto n = roster.findOwner(owner);
    if (!n) return;  // the caller's wrestler was deleted since
    if (roster.applyChanges(matchId, {{*n, outcome, owner}}).applied != roster::PlayerFile::Applied::otherOwner)
      return;
  }
}

}  // namespace

ImportReport importPackets(const LeagueConfig& config, const fs::path& gameDir, uint64_t now) {
  Importer importer(config, gameDir, now);
  return importer.run();
}

std::vector<ScoreRow> rankLeague(const LeagueConfig& config, const fs::path& gameDir,
                                 const LeagueState& state, const std::vector<RemoteWrestler>& remote) {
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
  for (const roster::WrestlerRecord& r : homeRoster(gameDir)) {
    const roster::RecordBytes image = roster::encode(r);
    auto it = ids.find(ownerOf(image));
    if (it == ids.end()) continue;  // not yet sent to the league
    rows.push_back(row(config.self.id, it->second, image));
    ids.erase(it);  // a second record of the same owner is not the league's
  }
  for (const RemoteWrestler& w : remote)
    if (!w.gone && w.board != config.self.id && config.board(w.board))
      rows.push_back(row(w.board, w.id, w.image));
  std::sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.wins != b.wins) return a.wins > b.wins;
    if (a.board != b.board) return a.board < b.board;
    return a.wrestlerId < b.wrestlerId;
  });
  return rows;
}

ExportReport exportPackets(const LeagueConfig& c, const fs::path& gameDir, uint64_t now) {
  LeagueFiles files(gameDir);
  files.create();
  LeagueLock lock(files, true);
  ExportReport report;
  LeagueState state = files.loadState();

  Packet p;
  p.leagueId = c.leagueId;
  p.season = c.season;
  p.origin = c.self.id;
  p.created = now;

  std::optional<roster::PlayerFile> localRoster;
  // Match halves the nodes queued since the last export: whole lines only.
  if (const auto outq = platform::readWholeFile(files.path("outq.dat"));
      outq && outq->size() > state.outqSent) {
    const size_t end = outq->rfind('\n');
    if (end != std::string::npos && end + 1 > state.outqSent) {
      std::istringstream lines(outq->substr(state.outqSent, end + 1 - state.outqSent));
      for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        uint64_t number = 0, id = 0;
        unsigned home = 0, outcome = 0;
        if (!(in >> number >> home >> id >> outcome) || outcome < 1 || outcome > 3 || home > 0xFFFF) {
          files.log(now, "outq.dat: line passed over: " + line);
          continue;
        }
        p.halves.push_back(
            MatchHalf{c.self.id, number, static_cast<uint16_t>(home), id, static_cast<HalfOutcome>(outcome)});
        // This board's own half, counted already unless its node was killed first.
        unsigned local = 0;
        std::string owner;
        if (in >> local && local >= 1 && local <= 3 && std::getline(in >> std::ws, owner) && !owner.empty() &&
            fs::exists(gameDir / roster::kRosterFileName)) {
          if (!localRoster) localRoster.emplace(roster::PlayerFile::open(gameDir / roster::kRosterFileName));
          countLocalHalf(*localRoster, owner, number,
                         local == 1   ? roster::Outcome::win
                         : local == 2 ? roster::Outcome::loss
                                      : roster::Outcome::even);
        }
      }
      state.outqSent = end + 1;
    }
  }

  localRoster.reset();

  // The home roster against what was last sent: new, changed and deleted wrestlers.
  const std::vector<roster::WrestlerRecord> records = homeRoster(gameDir);
  std::unordered_map<std::string, roster::RecordBytes> current;
  std::vector<std::string> order;
  for (const roster::WrestlerRecord& r : records) {
    const roster::RecordBytes image = roster::encode(r);
    const std::string owner = ownerOf(image);
    if (owner.empty() || image[0] == ' ') continue;  // an empty record is no wrestler
    if (current.emplace(owner, image).second) order.push_back(owner);
  }
  std::set<std::string> known;
  for (HomeWrestler& h : state.home) {
    if (h.gone) continue;
    auto it = current.find(h.owner);
    if (it == current.end()) {
      h.gone = true;
      ++h.revision;
      p.gone.push_back(WrestlerGone{h.id, h.revision});
      continue;
    }
    known.insert(h.owner);
    if (it->second != h.image) {
      h.image = it->second;
      ++h.revision;
      p.wrestlers.push_back(WrestlerUpdate{h.id, h.revision, h.image});
    }
  }
  std::unordered_set<uint64_t> taken;
  for (const HomeWrestler& h : state.home) taken.insert(h.id);
  for (const std::string& owner : order) {
    if (known.count(owner)) continue;
    HomeWrestler h;
    h.id = newWrestlerId(taken);
    h.revision = 1;
    h.owner = owner;
    h.image = current[owner];
    p.wrestlers.push_back(WrestlerUpdate{h.id, h.revision, h.image});
    state.home.push_back(std::move(h));
  }

  // Resends for gaps that have waited the hold time (asked again after each hold time).
  const uint64_t hold = static_cast<uint64_t>(c.holdHours * 3600);
  for (auto& [origin, o] : state.origins) {
    if (o.resendAsked && now < o.resendAsked + std::max<uint64_t>(hold, 1)) continue;
    const uint16_t asked = c.isHub() ? origin : c.hub.id;
    if (!o.gapSince && o.lastReceived && now >= o.lastReceived + std::max<uint64_t>(hold, 1) &&
        c.board(origin)) {
      // Nothing from this board for the hold time: a quiet board, or its last packet was
      // lost, which no later packet would reveal. Anything after the last one applied is
      // asked for; the answer is nothing when the board was only quiet.
      p.resends.push_back(ResendRequest{asked, origin, o.lastApplied + 1, UINT64_MAX});
      o.resendAsked = now;
      files.log(now, "asked board " + std::to_string(asked) + " for any packet after " +
                         std::to_string(o.lastApplied) + " of board " + std::to_string(origin));
      continue;
    }
    if (!o.gapSince || now < o.gapSince + hold) continue;
    const std::vector<uint64_t> held = heldSequences(files, c, origin);
    if (held.empty() || held.front() <= o.lastApplied + 1) continue;
    const uint16_t to = asked;
    p.resends.push_back(ResendRequest{to, origin, o.lastApplied + 1, held.front() - 1});
    o.resendAsked = now;
    files.log(now, "asked board " + std::to_string(to) + " for packets " + std::to_string(o.lastApplied + 1) +
                       "-" + std::to_string(held.front() - 1) + " of board " + std::to_string(origin));
  }

  // A member's first export, before anything of the league reached it, asks the hub for
  // the league so far: every board's wrestlers and the league scoreboard.
  if (!c.isHub() && state.nextSequence == 1 && state.origins.empty()) {
    p.resends.push_back(ResendRequest{c.hub.id, 0, 1, UINT64_MAX});
    files.log(now, "asked the hub for the league so far");
  }

  // The hub publishes its member list and the league scoreboard whenever they changed.
  const std::optional<MemberList> members = c.isHub() ? changedMemberList(c, files) : std::nullopt;
  if (members) p.memberList = encodeMemberList(*members, c.leagueId, c.season, *c.hubSeed);
  if (c.isHub()) {
    const std::vector<ScoreRow> rows = rankLeague(c, gameDir, state, files.loadRemote());
    const std::string hash = toHex(hashOf(scoresBytes(rows)));
    if (hash != state.scoresHash) {
      p.scores = rows;
      state.scoresHash = hash;
      files.saveScores(rows);
    }
  }

  report.wrestlers = static_cast<int>(p.wrestlers.size());
  report.gone = static_cast<int>(p.gone.size());
  report.halves = static_cast<int>(p.halves.size());
  report.resends = static_cast<int>(p.resends.size());
  report.scores = p.scores.has_value();
  if (!p.wrestlers.empty() || !p.gone.empty() || !p.halves.empty() || !p.resends.empty() || p.scores ||
      p.memberList) {
    issuePacket(c, files, state, p, now);
    report.sequence = p.sequence;
  }
  state.lastExport = now;
  files.saveState(state);
  if (p.memberList) platform::replaceFileAtomically(files.path(kMemberListFileName), *p.memberList);
  const size_t queued = state.queue.size();
  report.waiting = flushQueue(c, files, state, now);
  if (state.queue.size() != queued) files.saveState(state);
  return report;
}

int writeStatus(const LeagueConfig& c, const fs::path& gameDir, uint64_t now, std::ostream& out) {
  LeagueFiles files(gameDir);
  const LeagueState state = files.loadState();
  const uint64_t hold = static_cast<uint64_t>(c.holdHours * 3600);
  out << "League " << c.leagueName << ", season " << c.season << "\n";
  out << "This board: " << c.self.id << " " << c.self.tag << " " << c.self.address.text()
      << (c.isHub() ? " (the hub)" : "") << "\n";
  if (!c.isHub()) out << "Hub: " << c.hub.id << " " << c.hub.tag << " " << c.hub.address.text() << "\n";
  out << "Packets made: " << state.nextSequence - 1;
  if (state.lastExport) out << ", last export " << utcText(state.lastExport) << " UTC";
  out << "\nWaiting for binkd: " << state.queue.size() << "\n";
  int status = 0;
  for (const Board* b : c.boards()) {
    if (b->id == c.self.id) continue;
    const auto it = state.origins.find(b->id);
    const OriginState o = it == state.origins.end() ? OriginState{} : it->second;
    out << "Board " << b->id << " " << b->tag << ": last packet applied " << o.lastApplied;
    if (o.lastReceived)
      out << ", last received " << (now - std::min(now, o.lastReceived)) / kDay << " days ago";
    const std::vector<uint64_t> held = heldSequences(files, c, b->id);
    if (!held.empty()) {
      out << ", held " << held.size() << " (gap " << o.lastApplied + 1 << "-" << held.front() - 1;
      if (o.gapSince) {
        const uint64_t age = now - std::min(now, o.gapSince);
        out << ", " << age / 3600 << " hours";
        if (age >= hold) {
          out << ", past the hold time";
          status = 1;
        }
      }
      out << ")";
    }
    out << "\n";
  }
  // Packets refused in the last seven days, by reason (by when they were set aside).
  std::error_code ec;
  for (fs::directory_iterator it(files.path("refused"), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory()) continue;
    int n = 0;
    for (const auto& f : fs::directory_iterator(it->path(), ec)) {
      struct stat st {};
      if (::stat(f.path().c_str(), &st) == 0 && static_cast<uint64_t>(st.st_ctime) + 7 * kDay >= now) ++n;
    }
    if (n) out << "Refused as " << it->path().filename().string() << " in the last 7 days: " << n << "\n";
  }
  // What binkd has still to send to each link, and busy flags a killed binkd left: they
  // hold the link until kill-old-bsy removes them.
  for (const Board* b : c.boards()) {
    if (b->id == c.self.id) continue;
    const fs::path stem = flowStem(c.outbound, c.self.address, b->address);
    int lines = 0;
    for (Flavour f : {Flavour::normal, Flavour::hold, Flavour::crash})
      if (const auto text = platform::readWholeFile(flowFile(c.outbound, c.self.address, b->address, f)))
        lines += static_cast<int>(platform::splitLines(*text).size());
    if (lines)
      out << "Waiting in binkd's outbound for board " << b->id << " " << b->tag << ": " << lines
          << " files\n";
    for (const char* flag : {"bsy", "csy"}) {
      const fs::path path = stem.string() + flag;
      const auto text = platform::readWholeFile(path);
      if (!text) continue;
      const long pid = std::strtol(text->c_str(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
      out << "Stale busy flag " << path.string() << " (its binkd is gone): it holds the link until binkd's "
          << "kill-old-bsy removes it\n";
    }
  }
  return status;
}

void queueHalf(const fs::path& gameDir, const MatchHalf& h, const std::optional<LocalHalf>& local) {
  LeagueFiles files(gameDir);
  fs::create_directories(files.dir());
  std::string line = std::to_string(h.matchNumber) + " " + std::to_string(h.homeBoard) + " " +
                     std::to_string(h.wrestlerId) + " " + std::to_string(static_cast<unsigned>(h.outcome));
  if (local) line += " " + std::to_string(localOutcomeCode(local->outcome)) + " " + local->owner;
  line += '\n';
  // Flushed before the caller's half is counted (which is flushed too); a line cut off by
  // a crash is ended first, so it never runs into this one.
  platform::appendToFile(files.path("outq.dat"), line, {.flush = true, .endCutOffLine = true});
}

roster::WrestlerRecord recordLeagueMatch(const fs::path& gameDir, roster::PlayerFile& roster,
                                         int playerRecordNo, roster::Outcome callerOutcome,
                                         const MatchHalf& half, const std::function<void()>& afterQueued) {
  const std::string owner(platform::withoutTrailingBlanks(roster.readRecord(playerRecordNo).ownerName));
  queueHalf(gameDir, half, LocalHalf{owner, callerOutcome});
  if (afterQueued) afterQueued();
  countLocalHalf(roster, owner, half.matchNumber, callerOutcome);
  return roster.readRecord(roster.findOwner(owner).value_or(playerRecordNo));
}

}  // namespace grapplon::league
