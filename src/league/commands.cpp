/*
 * Runs the sysop's league and bulletin commands and turns their results into printed lines and an
 * exit code. The setup family is handed on before any configuration is read, while import, export
 * and status first load league.cfg and then call the module that does the work. An exception from
 * that work ends here as one message on the error stream and exit code 1. The bulletin command
 * follows the same pattern without loading the configuration itself. The sample texts at the end
 * are plain strings that a separate call writes out for a new board.
 */
#include "league/commands.h"

#include <exception>

#include "league/bulletin.h"
#include "league/config.h"
#include "league/export.h"
#include "league/import.h"
#include "league/status.h"
#include "league/setup.h"
#include "platform/folders.h"
#include "league/store.h"
#include "platform/files.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

const char* kLeagueUsage =
    "Usage: grapplon --league import|export|status [GAME-DIR]\n"
    "       grapplon --league key [GAME-DIR]\n"
    "       grapplon --league setup hub GAME-DIR --league NAME --board \"ID TAG ADDRESS\" --host HOST[:PORT]\n"
    "                [--season N] [--spool DIR] [--log DIR] [--listen ADDRESS]\n"
    "       grapplon --league add-member GAME-DIR \"ID TAG ADDRESS\" [--password WORD]\n"
    "       grapplon --league remove-member GAME-DIR ID\n"
    "       grapplon --league setup member GAME-DIR JOIN-FILE [--spool DIR] [--log DIR] [--port PORT]\n"
    "                [--listen ADDRESS]\n";

}  // namespace

int leagueCommand(const std::vector<std::string>& args, const fs::path& workingDir, uint64_t now,
                  std::ostream& out, std::ostream& err) {
  // Tested before the argument count below, because these commands take more than two words and
  // some run before there is a league.cfg to load.
  if (!args.empty() && (args[0] == "setup" || args[0] == "key" || args[0] == "add-member" ||
                         args[0] == "remove-member"))
    return setupCommand(args, workingDir, platform::runningProgram(), out, err);
  // What is left takes the command word and at most one directory. No word at all is a usage
  // error, not a default command.
  if (args.empty() || args.size() > 2) {
    err << kLeagueUsage;
    return 1;
  }
  const std::string& what = args[0];
  // A relative game directory is the working directory's.
  const fs::path gameDir = fs::absolute(args.size() == 2 ? workingDir / args[1] : workingDir);
  // Checked before the configuration is loaded, so a mistyped word gets the usage text even where
  // league.cfg is missing or faulty.
  if (what != "import" && what != "export" && what != "status") {
    err << kLeagueUsage;
    return 1;
  }
  try {
    // The key file is read for all three commands, so even status fails when the key is missing or
    // others may read it.
    const LeagueConfig config = loadConfig(gameDir);
    // The result is passed on as the exit code, so status can end with 1 without an exception.
    if (what == "status") return writeStatus(config, LeagueFiles(gameDir), now, out);
    if (what == "import") {
      const ImportReport r = importPackets(config, gameDir, now);
      // A second import at the same moment leaves the work to the one running, which
      // looks at the inbound again before it ends.
      if (r.busy) {
        out << "grapplon: another league run is at work; it takes these packets too\n";
        // Leaving the work to another run counts as success, so cron or a mailer event sees no
        // failure.
        return 0;
      }
      // Refused and held packets are only counted: the exit code stays 0 as long as the run itself
      // finished.
      out << "imported: " << r.applied << " applied, " << r.held << " held, " << r.duplicates
          << " duplicates, " << r.refused << " refused\n";
      return 0;
    }
    const ExportReport r = exportPackets(config, gameDir, now);
    // The sequence is that of the last packet made, so the first is counted back from it: sequence
    // 12 with 3 packets prints 10-12. Sequence 0 means that no packet was made.
    if (r.packets > 1)
      out << "exported packets " << r.sequence - r.packets + 1 << "-" << r.sequence << ": " << r.wrestlers
          << " wrestlers, " << r.gone << " gone, " << r.halves << " match halves, " << r.resends << " resend requests"
          << (r.scores ? ", the league scoreboard" : "") << "\n";
    else if (r.sequence)
      out << "exported packet " << r.sequence << ": " << r.wrestlers << " wrestlers, " << r.gone << " gone, "
          << r.halves << " match halves, " << r.resends << " resend requests"
          << (r.scores ? ", the league scoreboard" : "") << "\n";
    else
      out << "exported nothing: no change since the last export\n";
    // Printed after whichever line came above, since files queued by an earlier run can still wait
    // when this one exported nothing.
    if (r.waiting) out << r.waiting << " files wait for a busy link\n";
    return 0;
  } catch (const std::exception& e) {
    err << "grapplon: league " << what << ": " << e.what() << "\n";
    // Writing the log can fail too, often for the same cause, so it has its own try and cannot
    // replace the first message or the exit code. Without a league folder the message on the error
    // stream is all there is.
    try {
      if (platform::fileKindOf(gameDir / "league") == platform::FileKind::folder)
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
  // Here the first argument is already the directory, with no command word before it. Joining an
  // absolute path replaces the left side, so /srv/game stays /srv/game whatever the working
  // directory is.
  const fs::path gameDir = fs::absolute(args.empty() ? workingDir : workingDir / args[0]);
  const fs::path outDir = args.size() == 2 ? fs::absolute(workingDir / args[1]) : gameDir;
  try {
    // The data is gathered in full before the writing starts, so a failure to read it leaves the
    // old bulletins untouched.
    writeBulletins(gatherBulletin(gameDir), outDir);
    out << "wrote bulletin.ans, bulletin.asc and bulletin.htm in " << outDir.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "grapplon: bulletin: " << e.what() << "\n";
    return 1;
  }
}

// The uncommented lines are live settings once copied to league.cfg, so their names must be ones
// that Reading::setting accepts. The hub-key line stays commented because its placeholder is not
// 64 hex digits and would be refused.
std::string sampleLeagueConfig() {
  return R"(# league.cfg: this board's place in an inter-BBS league of grapplon, in the game
# directory beside door.cfg. grapplon --league setup writes it for you (see "Joining a
# league" in the sysop guide):
#   at the hub:     grapplon --league setup hub GAME-DIR --league NAME --board "1 AAA 21:1/101" --host HOST
#   at a member:    grapplon --league setup member GAME-DIR join-bbb.cfg   (the file the hub gave you)
# What a member's looks like (the other boards come from the hub's signed member list):
league = Grapplon League
season = 1
board = 2 BBB 21:1/102
hub = 1 AAA 21:1/101 /var/spool/ftn/grapplon/in-aaa
# hub-key = (the hub's public key, 64 hex digits, from the join file)
outbound = /var/spool/ftn/grapplon/outb
insecure-inbound = /var/spool/ftn/inb
key-file = league.key
hold-hours = 24
# The hub's own has board = hub, host = HOST:PORT, send = hold, and one line a member
# (grapplon --league add-member writes it):
#   member = 2 BBB 21:1/102 /var/spool/ftn/grapplon/in-bbb
)";
}

// Each line starts with a hash sign: this is text to read, and including it in a binkd
// configuration would set nothing.
std::string sampleBinkdLines() {
  return R"(# binkd and a grapplon league (binkd(8), Debian's binkd package). grapplon --league setup
# writes, in the game directory, binkd-league.inc with the league's lines: for a member
#   domain grapplon /var/spool/ftn/grapplon/outb 21
#   address 21:1/102@grapplon
#   exec "!/usr/bin/grapplon --league import /srv/bbs/grapplon" *.gpk*
#   kill-old-bsy 10m
#   node 21:1/101@grapplon hub.example.org:24554 SESSION-PASSWORD - - /var/spool/ftn/grapplon/in-aaa
# Include it from Debian's /etc/binkd/binkd.cfg with one line at its end:
#   include /srv/bbs/grapplon/binkd-league.inc
# Debian's unit runs binkd as user ftn with ProtectSystem=strict: copy binkd-grapplon.conf
# (also written there) to /etc/systemd/system/binkd.service.d/grapplon.conf, give the game
# directory and /var/spool/ftn/grapplon to group ftn, group-writable, with the door's user
# in the group and umask 002 (--league setup prints the lines), then
# systemctl daemon-reload && systemctl restart binkd.
# A binkd that serves the league alone can run binkd.cfg from the same folder instead.
)";
}

void writeSetupSamples(const fs::path& dir, std::ostream& out) {
  for (const auto& [name, text] : {std::pair{"league.cfg.sample", sampleLeagueConfig()},
                                   std::pair{"binkd-league.sample", sampleBinkdLines()}}) {
    const fs::path path = dir / name;
    // Each sample is judged by itself, so running setup again restores a missing one and keeps one
    // the sysop has edited.
    if (platform::fileExists(path)) continue;
    platform::replaceFileAtomically(path, text);
    out << "Wrote " << path.string() << " (for a league; see \"Joining a league\" in the sysop guide).\n";
  }
}

}  // namespace grapplon::league
