// What a sysop runs to put a board in a league, and what those commands write:
//   grapplon --league key [GAME-DIR]
//       a new league key in league.key (libsodium's random bytes, mode 0600)
//   grapplon --league setup hub GAME-DIR --league NAME --board "ID TAG ADDRESS"
//       --host HOST[:PORT] [--season N] [--spool DIR] [--log DIR] [--listen ADDRESS]
//   grapplon --league add-member GAME-DIR "ID TAG ADDRESS" [--password WORD]   (at the hub)
//   grapplon --league remove-member GAME-DIR ID                              (at the hub)
//   grapplon --league setup member GAME-DIR JOIN-FILE [--spool DIR] [--log DIR]
//       [--port PORT] [--listen ADDRESS]
//
// Into the game directory go league.cfg, the keys (league.key; at the hub also its
// signing key hub-sign.key), binkd-league.inc (the league's lines for any binkd.cfg:
// its own FTN domain and address, the node line of each link with an inbound of its
// own, the exec line that imports each packet as it lands, kill-old-bsy), binkd.cfg (a
// whole configuration for a binkd that serves the league alone, which includes
// binkd-league.inc), and binkd-grapplon.conf (a systemd drop-in that lets Debian's
// binkd unit write the game directory). The spool is Debian's (/var/spool/ftn, under
// which its unit may write) unless --spool names another; the league's outbound is
// SPOOL/grapplon/outb and each link's inbound SPOOL/grapplon/in-<tag>.
//
// add-member is the one change at the hub that lets a board join: the member's line in
// league.cfg, its node line in binkd-league.inc, and join-<tag>.cfg (mode 0600), which
// holds all the new board needs, the league key and the session password among them, to
// be handed over as the league key is. The other members learn of the board from the
// hub's next signed member list.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace grapplon::league {

// `args` are the words after --league; `workingDir` resolves relative paths and
// `program` is the grapplon binary the exec and cron lines run. Returns the exit code:
// 0, or 1 with a message on `err`.
int setupCommand(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
                 const std::filesystem::path& program, std::ostream& out, std::ostream& err);

// A file of `content` in place of `path` (or new), with `mode` from the start (0600: its
// owner's alone; 0640: its group may read it, binkd's for the session passwords).
void writeSecretFile(const std::filesystem::path& path, const std::string& content, mode_t mode = 0600);

}  // namespace grapplon::league
