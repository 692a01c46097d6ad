#include "league/commands.h"

#include <exception>

#include "league/bulletin.h"
#include "league/config.h"
#include "league/exchange.h"
#include "league/store.h"
#include "platform/files.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

const char* kLeagueUsage = "Usage: grapplon --league import|export|status [GAME-DIR]\n";

}  // namespace

int leagueCommand(const std::vector<std::string>& args, const fs::path& workingDir, uint64_t now,
                  std::ostream& out, std::ostream& err) {
  if (args.empty() || args.size() > 2) {
    err << kLeagueUsage;
    return 1;
  }
  const std::string& what = args[0];
  // A relative game directory is the working directory's.
  const fs::path gameDir = fs::absolute(args.size() == 2 ? workingDir / args[1] : workingDir);
  if (what != "import" && what != "export" && what != "status") {
    err << kLeagueUsage;
    return 1;
  }
  try {
    const LeagueConfig config = loadConfig(gameDir);
    if (what == "status") return writeStatus(config, gameDir, now, out);
    if (what == "import") {
      const ImportReport r = importPackets(config, gameDir, now);
      // A second import at the same moment leaves the work to the one running, which
      // looks at the inbound again before it ends.
      if (r.busy) {
        out << "grapplon: another league run is at work; it takes these packets too\n";
        return 0;
      }
      out << "imported: " << r.applied << " applied, " << r.held << " held, " << r.duplicates
          << " duplicates, " << r.refused << " refused\n";
      return 0;
    }
    const ExportReport r = exportPackets(config, gameDir, now);
    if (r.sequence)
      out << "exported packet " << r.sequence << ": " << r.wrestlers << " wrestlers, " << r.gone << " gone, "
          << r.halves << " match halves, " << r.resends << " resend requests"
          << (r.scores ? ", the league scoreboard" : "") << "\n";
    else
      out << "exported nothing: no change since the last export\n";
    if (r.waiting) out << r.waiting << " files wait for a busy link\n";
    return 0;
  } catch (const std::exception& e) {
    err << "grapplon: league " << what << ": " << e.what() << "\n";
    try {
      if (fs::is_directory(gameDir / "league"))
        LeagueFiles(gameDir).log(now, "league " + what + " failed: " + e.what());
    } catch (const std::exception&) {
      // The message above is the report.
    }
    return 1;
  }
}

int bulletinCommand(const std::vector<std::string>& args, const fs::path& workingDir, std::ostream& out,
                    std::ostream& err) {
  if (args.size() > 2) {
    err << "Usage: grapplon --bulletin [GAME-DIR [OUT-DIR]]\n";
    return 1;
  }
  const fs::path gameDir = fs::absolute(args.empty() ? workingDir : workingDir / args[0]);
  const fs::path outDir = args.size() == 2 ? fs::absolute(workingDir / args[1]) : gameDir;
  try {
    writeBulletins(gatherBulletin(gameDir), outDir);
    out << "wrote bulletin.ans, bulletin.asc and bulletin.htm in " << outDir.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "grapplon: bulletin: " << e.what() << "\n";
    return 1;
  }
}

std::string sampleLeagueConfig() {
  return R"(# league.cfg: this board's place in an inter-BBS league of grapplon. Put it in the
# game directory beside door.cfg. The hub gives every board its id, tag and address, and
# hands out the league key out of band; put the key (64 hex digits) in league.key and
# make it readable by the door's user alone: chmod 600 league.key
#
# A member:
league = Grapplon League
season = 1
board = 2 BBB 21:1/102
hub = 1 AAA 21:1/101 /var/spool/binkd/inbound/hub
member = 3 CCC 21:1/103
outbound = /var/spool/binkd/outbound
key-file = league.key
hold-hours = 24
#
# At the hub, the same with the hub as this board, and each member's line naming the
# inbound binkd gives that member's link:
#   board = 1 AAA 21:1/101
#   hub = 1 AAA 21:1/101
#   member = 2 BBB 21:1/102 /var/spool/binkd/inbound/bbb
#   member = 3 CCC 21:1/103 /var/spool/binkd/inbound/ccc
#   send = hold          (the members poll the hub; crash if the hub may call them)
)";
}

std::string sampleBinkdLines() {
  return R"(# binkd.cfg lines for a board of a grapplon league (binkd(8), Debian's binkd package).
# Replace the addresses, host names, passwords and the game directory with yours.
#
# --- A member (here 21:1/102; the hub is 21:1/101 at hub.example.org) ---
domain fidonet /var/spool/binkd/outbound 21
address 21:1/102@fidonet
inbound /var/spool/binkd/inbound
inbound-nonsecure /var/spool/binkd/inbound/insecure
temp-inbound /var/spool/binkd/tmp
# The hub's link: its session password, and its own inbound, the one league.cfg names.
node 21:1/101@fidonet hub.example.org:24554 SECRET-FROM-THE-HUB - - /var/spool/binkd/inbound/hub
# Import each packet as it lands (the mask must end in *: binkd names a second file of
# the same name x.gpk.1), and free a link whose binkd was killed.
exec "!/usr/bin/grapplon --league import /srv/bbs/grapplon" *.gpk*
kill-old-bsy 10m
# cron, as the door's user: export after play, poll the hub, import what came:
#   */15 * * * *  /usr/bin/grapplon --league export /srv/bbs/grapplon && /usr/sbin/binkd -p -P 21:1/101 /etc/binkd/binkd.cfg; /usr/bin/grapplon --league import /srv/bbs/grapplon
#
# --- The hub (21:1/101), one node line per member, each with an inbound of its own ---
#   address 21:1/101@fidonet
#   node 21:1/102@fidonet - PASSWORD-OF-BBB - - /var/spool/binkd/inbound/bbb
#   node 21:1/103@fidonet - PASSWORD-OF-CCC - - /var/spool/binkd/inbound/ccc
#   exec "!/usr/bin/grapplon --league import /srv/bbs/grapplon" *.gpk*
#   kill-old-bsy 10m
# and cron: /usr/bin/grapplon --league export /srv/bbs/grapplon (the members poll).
)";
}

void writeSetupSamples(const fs::path& dir, std::ostream& out) {
  for (const auto& [name, text] : {std::pair{"league.cfg.sample", sampleLeagueConfig()},
                                   std::pair{"binkd-league.sample", sampleBinkdLines()}}) {
    const fs::path path = dir / name;
    if (platform::fileExists(path)) continue;
    platform::replaceFileAtomically(path, text);
    out << "Wrote " << path.string() << " (for a league; see \"Joining a league\" in the sysop guide).\n";
  }
}

}  // namespace grapplon::league
