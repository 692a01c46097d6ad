/*
 * Builds the league report from files on disk: the saved state, the held and refused folders, and
 * binkd's flow and busy files. writeStatus loads the state once and goes through the boards twice,
 * first for sequence numbers and gaps, then for what waits in the outbound, with the count of
 * refused packets in between. heldSequences serves the first pass by opening the held packets
 * again for each board. Nothing here takes the league lock or changes a file, and an overdue gap
 * is the one finding that alters the return value.
 */
#include "league/status.h"

#include <algorithm>
#include <cstdlib>

#include "league/outbound.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDay = 86400;

}  // namespace

// The origin comes from inside each packet, not from its file name, so a call reads the whole held
// folder. Files that have gone, are over the size limit or do not read as a packet under the
// league key are left out.
std::vector<uint64_t> heldSequences(const LeagueConfig& c, const LeagueFiles& files, uint16_t origin) {
  std::vector<uint64_t> out;
  for (const std::string& name : platform::folderNames(files.path("held"), files.calls())) {
    const auto bytes = files.read(files.path("held") / name);
    if (!bytes || bytes->size() > static_cast<size_t>(kMaxPacketSize)) continue;
    const ReadResult r = readPacket(*bytes, c.key);
    if (r.failure == ReadFailure::none && r.packet.origin == origin) out.push_back(r.packet.sequence);
  }
  // Folder order need not be numeric, and writeStatus takes the front as the lowest number held.
  std::sort(out.begin(), out.end());
  return out;
}

int writeStatus(const LeagueConfig& c, const LeagueFiles& files, uint64_t now, std::ostream& out) {
  platform::SystemCalls& calls = files.calls();
  const LeagueState state = files.loadState();
  const uint64_t hold = static_cast<uint64_t>(c.holdHours * 3600);
  out << "League " << c.leagueName << ", season " << c.season << "\n";
  out << "This board: " << c.self.id << " " << c.self.tag << " " << c.self.address.text()
      << (c.isHub() ? " (the hub)" : "") << "\n";
  if (!c.isHub()) out << "Hub: " << c.hub.id << " " << c.hub.tag << " " << c.hub.address.text() << "\n";
  if (c.membersRevision) out << "Member list: revision " << c.membersRevision << "\n";
  out << "Packets made: " << state.nextSequence - 1;
  if (state.lastExport) out << ", last export " << utcText(state.lastExport) << " UTC";
  out << "\nWaiting for binkd: " << state.queue.size() << "\n";
  int status = 0;
  for (const Board* b : c.boards()) {
    if (b->id == c.self.id) continue;
    // A board with no saved state is reported from a default OriginState, as 0 applied.
    const auto it = state.origins.find(b->id);
    const OriginState o = it == state.origins.end() ? OriginState{} : it->second;
    out << "Board " << b->id << " " << b->tag << ": last packet applied " << o.lastApplied;
    // The min keeps the unsigned subtraction from wrapping when the clock was set back. Part days
    // are dropped: 36 hours shows as 1.
    if (o.lastReceived) out << ", last received " << (now - std::min(now, o.lastReceived)) / kDay << " days ago";
    const std::vector<uint64_t> held = heldSequences(c, files, b->id);
    if (!held.empty()) {
      // With 7 applied and 10 and 12 held, this prints "held 2 (gap 8-9": just the gap before the
      // first held packet.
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
  for (const std::string& reason : platform::folderNames(files.path("refused"), calls)) {
    const fs::path dir = files.path("refused") / reason;
    if (platform::fileKindOf(dir, calls) != platform::FileKind::folder) continue;
    int n = 0;
    for (const std::string& name : platform::folderNames(dir, calls)) {
      const auto changed = platform::changedAt(dir / name, calls);
      if (changed && static_cast<uint64_t>(*changed) + 7 * kDay >= now) ++n;
    }
    if (n) out << "Refused as " << reason << " in the last 7 days: " << n << "\n";
  }
  // What binkd has still to send to each link, and busy flags a killed binkd left: they
  // hold the link until kill-old-bsy removes them.
  for (const Board* b : c.boards()) {
    if (b->id == c.self.id) continue;
    const fs::path stem = flowStem(c.outbound, c.self.address, b->address);
    int lines = 0;
    for (Flavour f : {Flavour::normal, Flavour::hold, Flavour::crash})
      if (const auto text = files.read(flowFile(c.outbound, c.self.address, b->address, f)))
        lines += static_cast<int>(platform::splitLines(*text).size());
    if (lines) out << "Waiting in binkd's outbound for board " << b->id << " " << b->tag << ": " << lines << " files\n";
    for (const char* flag : {"bsy", "csy"}) {
      // The flag is joined as text, since the / operator would look for it inside a folder.
      const fs::path path = stem.string() + flag;
      const auto text = files.read(path);
      if (!text) continue;
      // The flag file's text is read as a decimal process number; while that process runs, the
      // link is in use.
      if (platform::processExists(std::strtol(text->c_str(), nullptr, 10), calls)) continue;
      out << "Stale busy flag " << path.string() << " (its binkd is gone): it holds the link until binkd's "
          << "kill-old-bsy removes it\n";
    }
  }
  return status;
}

}  // namespace grapplon::league
