#include "league/outgoing.h"

#include <cstdio>
#include <set>

#include "league/outbound.h"
#include "platform/folders.h"

namespace grapplon::league {
namespace fs = std::filesystem;

void issuePacket(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, Packet& p, uint64_t now) {
  p.sequence = state.nextSequence;
  const std::string name = packetFileName(c.self.id, p.sequence);
  // The packet is kept before the state that counts it is written: a kill between the
  // two leaves a packet nobody was given, made again with the same number next time.
  files.replace(files.path("sent") / name, encodePacket(p, c.key));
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

std::optional<MemberList> changedMemberList(const LeagueConfig& c, const LeagueFiles& files) {
  if (!c.isHub() || !c.hubSeed || !c.hubKey) return std::nullopt;
  const auto bytes = files.read(files.path(kMemberListFileName));
  const std::optional<MemberList> previous =
      bytes ? readMemberList(*bytes, c.leagueId, c.season, *c.hubKey) : std::nullopt;
  MemberList now = c.memberList(previous);
  if (previous && now.revision == previous->revision) return std::nullopt;
  return now;
}

int flushQueue(const LeagueConfig& c, const LeagueFiles& files, LeagueState& state, uint64_t now) {
  std::vector<QueuedFile> left;
  std::set<uint16_t> busy;
  for (const QueuedFile& q : state.queue) {
    const Board* link = c.board(q.board);
    // A kept copy that cannot be read (not there, a folder in its place, a disk error) is
    // dropped with its line; the board that misses it asks again after the hold time.
    std::optional<std::string> stored;
    try {
      stored = files.read(files.path("sent") / q.packetName);
    } catch (const std::exception&) {
    }
    if (!link || link->id == c.self.id || !stored) {
      files.log(now, "queued " + q.packetName + " for board " + std::to_string(q.board) +
                         " dropped: " + (link ? "the packet is not kept" : "no such board"));
      continue;
    }
    if (busy.count(q.board)) {
      left.push_back(q);
      continue;
    }
    // A copy of its own for each link, which binkd deletes once sent.
    char dirName[8];
    std::snprintf(dirName, sizeof dirName, "%04x", q.board);
    const fs::path outDir = files.path("out") / dirName;
    platform::makeFolders(outDir, files.calls());
    const fs::path out = outDir / q.packetName;
    files.replace(out, *stored);
    if (!attachFile(c.outbound, c.self.address, link->address, c.flavour, out, files.calls())) {
      busy.insert(q.board);
      left.push_back(q);
    }
  }
  state.queue = std::move(left);
  return static_cast<int>(state.queue.size());
}

}  // namespace grapplon::league
