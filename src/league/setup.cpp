/*
 * Carries out the sysop's league commands: making a key, setting up a hub or a member, and adding
 * or removing a member at the hub. setupCommand splits the words, picks the command and turns a
 * thrown std::exception into one error line and status 1. The commands build the text of
 * league.cfg and of binkd's files and write it, secrets through writeSecretFile. They depend on
 * one another's output: add-member and remove-member find lines by the exact text written earlier,
 * and setup member reads the join file that add-member made.
 */
#include "league/setup.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "league/config.h"
#include "league/member_list.h"
#include "league/wire.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

// Serves both as the binkd domain in addresses and as the name of the league's folder in the
// spool, so changing it moves the folders and renames the links of a league already set up.
constexpr const char* kDomain = "grapplon";
constexpr const char* kInclude = "binkd-league.inc";
constexpr const char* kDropIn = "binkd-grapplon.conf";
constexpr int kBinkpPort = 24554;

// Draws from libsodium's random generator, since the results are used as league keys and session
// passwords.
std::string randomHex(size_t bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return toHex(raw);
}

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char can have.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The command's words: the positional ones in order, and each --option with its value.
struct Words {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  // The fallback stands in for an option that was not given; one given with an empty value returns
  // that empty value, which setupHub then treats as missing.
  std::string option(const std::string& name, const std::string& fallback = "") const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// Reading starts at `from`, past the command's own words: for "setup hub GAME --league X" it is 2,
// which leaves GAME as the one positional word and league with the value X. An option outside
// `known` throws, so a misspelt one is not silently ignored.
Words wordsOf(const std::vector<std::string>& args, size_t from, const std::vector<std::string>& known) {
  Words w;
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      const std::string name = args[i].substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end())
        throw std::runtime_error("unknown option " + args[i]);
      if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " wants a value");
      // Takes the next word as the value whatever it looks like, even one that begins with "--".
      // An option given twice keeps its last value.
      w.options[name] = args[++i];
    } else {
      w.positional.push_back(args[i]);
    }
  }
  return w;
}

// "ID TAG ADDRESS", checked as league.cfg checks a board line.
struct BoardWords {
  int id = 0;
  std::string tag;
  FtnAddress address;
};

// The reads are chained, so a first word that is not a number fails the whole test. The tag is
// checked for its length alone, and it later names the link's inbound folder and join file.
BoardWords boardWords(const std::string& text) {
  std::istringstream in(text);
  BoardWords b;
  std::string address;
  if (!(in >> b.id >> b.tag >> address) || b.id < 1 || b.id > 65535 || b.tag.size() != 3)
    throw std::runtime_error("a board is \"ID TAG ADDRESS\" (id 1-65535, a three-letter tag): " + text);
  const auto a = parseAddress(address);
  if (!a) throw std::runtime_error("not an FTN address (zone:net/node[.point]): " + address);
  b.address = *a;
  return b;
}

std::string boardLine(const BoardWords& b) { return std::to_string(b.id) + " " + b.tag + " " + b.address.text(); }

// The domain after the "@" must be the one on the include file's domain line, so both are made
// from kDomain.
std::string binkdAddress(const FtnAddress& a) { return a.text() + "@" + kDomain; }

// The spool and log folders, and the league's folders in the spool.
struct MailerPaths {
  fs::path spool, log;
  fs::path outbound() const { return spool / kDomain / "outb"; }
  // Each link has an inbound of its own: tag ABC gives SPOOL/grapplon/in-abc. The same path goes
  // on the link's node line for binkd and on its line in league.cfg, and the two must agree.
  fs::path inboundOf(const std::string& tag) const { return spool / kDomain / ("in-" + lower(tag)); }
  fs::path insecure() const { return spool / "inb"; }
};

// Joining a path to an absolute one gives the absolute one, so /var/spool/ftn stands as it is,
// while a relative --spool is taken from the working directory.
MailerPaths mailerPaths(const Words& w, const fs::path& workingDir) {
  return {fs::absolute(workingDir / w.option("spool", "/var/spool/ftn")),
          fs::absolute(workingDir / w.option("log", "/var/log/binkd"))};
}

// The league's lines for a binkd.cfg: its domain, address, links, the import as each
// packet lands, and how soon a busy flag of a killed binkd is taken as stale.
std::string includeHeader(const std::string& league, const FtnAddress& self, const MailerPaths& m,
                          const fs::path& program, const fs::path& gameDir) {
  std::string s = "# The grapplon league \"" + league + "\", written by grapplon --league setup.\n";
  s += "# Add to binkd.cfg (Debian's /etc/binkd/binkd.cfg, at its end):\n#   include " +
       (gameDir / kInclude).string() + "\n";
  // The zone is this board's own. It marks the outbound folder without a zone suffix as that
  // zone's, which is where the flow files for links in the same zone go.
  s += "domain " + std::string(kDomain) + " " + m.outbound().string() + " " + std::to_string(self.zone) + "\n";
  s += "address " + binkdAddress(self) + "\n";
  // The pattern matches the names packetFileName makes, which end in .gpk, and also such a name
  // with something added after it.
  s += "exec \"!" + program.string() + " --league import " + gameDir.string() + "\" *.gpk*\n";
  s += "kill-old-bsy 10m\n";
  return s;
}

// Gives exactly two lines, the comment and the node line, and removeMember counts on that when it
// takes a member out. An empty host becomes "-", which leaves binkd nowhere to call: the hub's
// entries for its members are like this, and the members call the hub.
std::string nodeLines(const std::string& comment, const FtnAddress& link, const std::string& host,
                      const std::string& password, const fs::path& inbound) {
  return "# " + comment + "\nnode " + binkdAddress(link) + " " + (host.empty() ? "-" : host) + " " + password +
         " - - " + inbound.string() + "\n";
}

// A whole binkd.cfg for a binkd that serves the league alone (and what the tests run).
std::string standaloneConfig(const std::string& sysname, const MailerPaths& m, int port, const std::string& listen,
                             const fs::path& gameDir) {
  std::string s = "# binkd.cfg for a binkd that carries the grapplon league alone (binkd -s -C this file).\n";
  s += "# With Debian's binkd, include binkd-league.inc from /etc/binkd/binkd.cfg instead.\n";
  s += "sysname \"" + sysname + "\"\nsysop \"sysop\"\nlocation \"-\"\nnodeinfo TCP,BINKP\n";
  s += "log " + (m.log / "binkd.log").string() + "\nloglevel 4\nconlog 0\n";
  s += "iport " + std::to_string(port) + "\n";
  if (!listen.empty()) s += "listen " + listen + "\n";
  // Both general inbounds are the insecure folder. Mail from a known link goes elsewhere, to the
  // inbound its own node line names.
  s += "inbound " + m.insecure().string() + "\ninbound-nonsecure " + m.insecure().string() + "\n";
  s += "include " + (gameDir / kInclude).string() + "\n";
  return s;
}

std::string dropIn(const fs::path& gameDir) {
  return "# A drop-in for Debian's binkd unit (ProtectSystem=strict lets it write only its spool and\n"
         "# log): /etc/systemd/system/binkd.service.d/grapplon.conf, then systemctl daemon-reload.\n"
         "# binkd's exec import writes the game directory, and what binkd and the door's user write\n"
         "# the other must be able to change: files of group ftn, writable by the group.\n"
         "[Service]\nReadWritePaths=" +
         gameDir.string() + "\nUMask=0002\n";
}

// The hub passes no inbounds at setup, as it has no members yet; addMember makes each member's
// folder.
void makeMailerFolders(const MailerPaths& m, const std::vector<fs::path>& inbounds) {
  for (const fs::path& dir : {m.outbound(), m.insecure(), m.log}) platform::makeFolders(dir);
  for (const fs::path& dir : inbounds) platform::makeFolders(dir);
}

// Anything at the path counts, a folder included. The setup commands call this for their key files
// and league.cfg before they write, so a refusal leaves the keys and configuration of a running
// league as they were.
void refuseToOverwrite(const fs::path& path) {
  if (platform::fileKindOf(path) != platform::FileKind::none)
    throw std::runtime_error(path.string() + " is there already: it is kept (remove it to start anew)");
}

// Prints the steps and runs none of them, since they need rights over the system's own files. The
// group and umask steps let binkd's user and the door's user change each other's files.
void tellDeployment(std::ostream& out, const fs::path& gameDir, const MailerPaths& m) {
  const std::string shared = gameDir.string() + " " + (m.spool / kDomain).string();
  out << "With Debian's binkd (user ftn, which may write only " << m.spool.string() << " and its log):\n"
      << "  1. add \"include " << (gameDir / kInclude).string() << "\" at the end of /etc/binkd/binkd.cfg;\n"
      << "  2. cp " << (gameDir / kDropIn).string()
      << " /etc/systemd/system/binkd.service.d/grapplon.conf (binkd may write the game directory);\n"
      << "  3. give the files to group ftn: chgrp -R ftn " << shared << " && chmod -R g+rwX " << shared
      << " && find " << shared << " -type d -exec chmod g+s {} +\n"
      << "     and put the door's user in group ftn, with umask 002;\n"
      << "  4. systemctl daemon-reload && systemctl restart binkd.\n"
      << "Without another binkd: binkd -s -C " << (gameDir / "binkd.cfg").string() << "\n";
}

int keyCommand(const fs::path& gameDir, std::ostream& out) {
  const fs::path path = gameDir / "league.key";
  refuseToOverwrite(path);
  platform::makeFolders(gameDir);
  writeSecretFile(path, randomHex(kKeySize) + "\n");
  out << "Wrote a new league key in " << path.string()
      << " (mode 0600). Hand it to each member's sysop by a way other than the league's mail.\n";
  return 0;
}

int setupHub(const Words& w, const fs::path& workingDir, const fs::path& program, std::ostream& out) {
  if (w.positional.size() != 1) throw std::runtime_error("setup hub wants the game directory");
  const fs::path gameDir = fs::absolute(workingDir / w.positional[0]);
  const std::string league = w.option("league"), host = w.option("host");
  if (league.empty() || host.empty() || w.option("board").empty())
    throw std::runtime_error("setup hub wants --league NAME --board \"ID TAG ADDRESS\" --host HOST[:PORT]");
  const BoardWords self = boardWords(w.option("board"));
  const MailerPaths m = mailerPaths(w, workingDir);
  const size_t colon = host.rfind(':');
  // The port is what follows the last colon: HOST:24555 gives 24555, and HOST alone gives 24554.
  // It is worked out before anything is written, so a port that is not a number ends the command
  // with no file made.
  const int port = colon == std::string::npos ? kBinkpPort : std::stoi(host.substr(colon + 1));
  for (const char* name : {kConfigFileName, "league.key", "hub-sign.key"}) refuseToOverwrite(gameDir / name);
  platform::makeFolders(gameDir);

  // The seed stays in hub-sign.key, while the public key made from it goes into league.cfg here
  // and into each join file, where members use it to check the member list.
  const HubSeed seed = newHubSeed();
  const HubPublicKey pub = publicKeyOf(seed);
  const std::string pubHex = toHex(std::string_view(reinterpret_cast<const char*>(pub.data()), pub.size()));
  writeSecretFile(gameDir / "hub-sign.key",
                  toHex(std::string_view(reinterpret_cast<const char*>(seed.data()), seed.size())) + "\n");
  writeSecretFile(gameDir / "league.key", randomHex(kKeySize) + "\n");
  std::string cfg = "# league.cfg of the hub, written by grapplon --league setup hub.\n";
  cfg += "league = " + league + "\nseason = " + w.option("season", "1") + "\n";
  cfg += "board = " + boardLine(self) + "\nhub = " + boardLine(self) + "\n";
  // addMember looks for this line by its exact start, "host = ", and copies the rest, port
  // included, into the join file as hub-host.
  cfg += "host = " + host + "\n";
  cfg += "hub-key = " + pubHex + "\n";
  cfg += "outbound = " + m.outbound().string() + "\ninsecure-inbound = " + m.insecure().string() + "\n";
  // Hold suits node lines without a host: packets wait in the outbound until the member calls.
  cfg += "send = hold\n";
  cfg += "# One line a member, added by grapplon --league add-member:\n";
  platform::replaceFileAtomically(gameDir / kConfigFileName, cfg);
  // The two key files have to be there before this call, because the configuration it returns
  // carries the league key, which league.cfg does not hold.
  loadConfig(gameDir);  // what was written is a configuration the league reads

  // The session passwords are in it: the door's user and binkd's group alone read it.
  writeSecretFile(gameDir / kInclude, includeHeader(league, self.address, m, program, gameDir), 0640);
  // The member sessions come in through the include line, so this file holds no password and needs
  // no secret mode.
  platform::replaceFileAtomically(gameDir / "binkd.cfg",
                                  standaloneConfig(league + " hub", m, port, w.option("listen"), gameDir));
  platform::replaceFileAtomically(gameDir / kDropIn, dropIn(gameDir));
  makeMailerFolders(m, {});
  out << "Wrote league.cfg, league.key, hub-sign.key (keep it: it signs the member list), " << kInclude
      << ", binkd.cfg and " << kDropIn << " in " << gameDir.string() << ".\n";
  out << "Add each board with: grapplon --league add-member " << gameDir.string() << " \"ID TAG ADDRESS\"\n";
  if (port != kBinkpPort)
    out << "binkd is to listen on port " << port << ": binkd.cfg here says iport " << port
        << "; with Debian's binkd.cfg, set iport " << port << " there.\n";
  tellDeployment(out, gameDir, m);
  return 0;
}

// The hub's own folders, from its league.cfg's outbound (SPOOL/grapplon/outb).
MailerPaths hubPaths(const LeagueConfig& c) {
  MailerPaths m;
  m.spool = c.outbound.parent_path().parent_path();
  return m;
}

// Writes the join file first, then the node line, and league.cfg last, so the board counts as a
// member only once its session password and join file exist.
int addMember(const Words& w, const fs::path& workingDir, std::ostream& out) {
  if (w.positional.size() != 2) throw std::runtime_error("add-member wants the game directory and \"ID TAG ADDRESS\"");
  const fs::path gameDir = fs::absolute(workingDir / w.positional[0]);
  const LeagueConfig c = loadConfig(gameDir);
  if (!c.isHub() || !c.hubKey) throw std::runtime_error("add-member is for the hub set up by --league setup hub");
  const BoardWords b = boardWords(w.positional[1]);
  // An id or a tag in use is refused, because the id marks the member's lines for removeMember and
  // the tag names its inbound folder and join file.
  for (const Board* known : c.boards())
    if (known->id == b.id || known->tag == b.tag)
      throw std::runtime_error("board " + std::to_string(known->id) + " " + known->tag + " is in the league already");
  const fs::path inbound = hubPaths(c).inboundOf(b.tag);
  platform::makeFolders(inbound);
  // The same password goes into the join file and onto the hub's node line; a session between the
  // two boards needs them to be equal. Without --password it is twelve random bytes in hex.
  const std::string password = w.option("password", randomHex(12));
  const auto cfg = platform::readWholeFile(gameDir / kConfigFileName);
  const auto inc = platform::readWholeFile(gameDir / kInclude);
  if (!cfg || !inc) throw std::runtime_error("cannot read league.cfg or " + std::string(kInclude));
  const std::string joinName = "join-" + lower(b.tag) + ".cfg";

  std::string host;
  // The 7 is the length of "host = ". If there are several such lines, the last one counts.
  for (const std::string& line : platform::splitLines(*cfg))
    if (line.rfind("host = ", 0) == 0) host = line.substr(7);
  std::string join = "# For grapplon --league setup member GAME-DIR " + joinName +
                     ". It holds the league key and the\n# session password: hand it over as the league key, "
                     "never by the league's mail.\n";
  join += "league = " + c.leagueName + "\nseason = " + std::to_string(c.season) + "\n";
  join += "board = " + boardLine(b) + "\n";
  join += "hub = " + std::to_string(c.hub.id) + " " + c.hub.tag + " " + c.hub.address.text() + "\n";
  join += "hub-host = " + host + "\n";
  join += "hub-key = " + toHex(std::string_view(reinterpret_cast<const char*>(c.hubKey->data()), c.hubKey->size())) + "\n";
  join += "password = " + password + "\n";
  join += "league-key = " + toHex(std::string_view(reinterpret_cast<const char*>(c.key.data()), c.key.size())) + "\n";
  writeSecretFile(gameDir / joinName, join);
  // The comment begins "# member ID ", the mark by which removeMember finds this entry. The text
  // read earlier is written back whole with the new lines at its end.
  platform::replaceFileAtomically(gameDir / kInclude,
                                  *inc + nodeLines("member " + std::to_string(b.id) + " " + b.tag, b.address, "",
                                                   password, inbound));
  // The line begins "member = ID ", which removeMember matches, and ends with the inbound made
  // above.
  platform::replaceFileAtomically(gameDir / kConfigFileName,
                                  *cfg + "member = " + boardLine(b) + " " + inbound.string() + "\n");
  out << "Board " << b.id << " " << b.tag << " is in the league: hand " << (gameDir / joinName).string()
      << " to its sysop (it holds the league key). The other members learn of it from the next export.\n";
  return 0;
}

// Works out the new text of both files before it replaces either. The member's inbound folder and
// join file stay where they are.
int removeMember(const Words& w, const fs::path& workingDir, std::ostream& out) {
  if (w.positional.size() != 2) throw std::runtime_error("remove-member wants the game directory and the board id");
  const fs::path gameDir = fs::absolute(workingDir / w.positional[0]);
  const LeagueConfig c = loadConfig(gameDir);
  const int id = std::stoi(w.positional[1]);
  const auto it = std::find_if(c.members.begin(), c.members.end(), [&](const Board& m) { return m.id == id; });
  if (!c.isHub() || it == c.members.end()) throw std::runtime_error("no member " + w.positional[1] + " at this hub");
  // The space at the end keeps ids apart: removing board 1 matches "member = 1 " but not "member =
  // 12 ". The id is written anew from the parsed number, so 007 on the command line finds board 7.
  const std::string prefix = "member = " + std::to_string(id) + " ";
  std::string cfg;
  for (const std::string& line : platform::splitLines(*platform::readWholeFile(gameDir / kConfigFileName)))
    if (line.rfind(prefix, 0) != 0) cfg += line + "\n";
  // The node line follows its "# member ID TAG" comment.
  const std::string mark = "# member " + std::to_string(id) + " ";
  std::string inc;
  bool skipNext = false;
  for (const std::string& line : platform::splitLines(*platform::readWholeFile(gameDir / kInclude))) {
    // Drops the one line after the mark, which is the node line nodeLines wrote there. An entry
    // changed by hand to have a line between the two would lose that line and keep its node line.
    if (skipNext) {
      skipNext = false;
      continue;
    }
    if (line.rfind(mark, 0) == 0) {
      skipNext = true;
      continue;
    }
    inc += line + "\n";
  }
  platform::replaceFileAtomically(gameDir / kConfigFileName, cfg);
  platform::replaceFileAtomically(gameDir / kInclude, inc);
  out << "Board " << id << " " << it->tag << " has left the league: the next export tells the members, and "
      << "its packets are refused from now on.\n";
  return 0;
}

// A join file: name = value lines.
std::map<std::string, std::string> joinFile(const fs::path& path) {
  // Splits at the first " = ", so "league = A = B" gives the name league and the value "A = B".
  // Lines without that separator are passed over, and a repeated name keeps its last value.
  const auto text = platform::readWholeFile(path);
  if (!text) throw std::runtime_error("cannot read " + path.string());
  std::map<std::string, std::string> v;
  for (const std::string& line : platform::splitLines(*text)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 3);
  }
  // Finding each name here means that the v.at calls in setupMember cannot throw. Presence is all
  // that is checked; the values are judged where they are used.
  for (const char* need : {"league", "season", "board", "hub", "hub-host", "hub-key", "password", "league-key"})
    if (!v.count(need)) throw std::runtime_error(path.string() + " has no " + need + " line: not a join file");
  return v;
}

int setupMember(const Words& w, const fs::path& workingDir, const fs::path& program, std::ostream& out) {
  if (w.positional.size() != 2) throw std::runtime_error("setup member wants the game directory and the join file");
  const fs::path gameDir = fs::absolute(workingDir / w.positional[0]);
  const auto v = joinFile(workingDir / w.positional[1]);
  // Both boards are parsed before any file is written, so a damaged join file stops the command
  // with the game directory untouched.
  const BoardWords self = boardWords(v.at("board")), hub = boardWords(v.at("hub"));
  const MailerPaths m = mailerPaths(w, workingDir);
  for (const char* name : {kConfigFileName, "league.key"}) refuseToOverwrite(gameDir / name);
  platform::makeFolders(gameDir);
  // The join file cannot name this folder, since it lies in the member's own spool; it is built
  // from the hub's tag and added to the hub line below.
  const fs::path hubInbound = m.inboundOf(hub.tag);
  writeSecretFile(gameDir / "league.key", v.at("league-key") + "\n");
  std::string cfg = "# league.cfg of a member, written by grapplon --league setup member. The other boards\n"
                    "# come from the member list the hub signs with hub-key.\n";
  cfg += "league = " + v.at("league") + "\nseason = " + v.at("season") + "\n";
  cfg += "board = " + boardLine(self) + "\nhub = " + boardLine(hub) + " " + hubInbound.string() + "\n";
  cfg += "hub-key = " + v.at("hub-key") + "\n";
  cfg += "outbound = " + m.outbound().string() + "\ninsecure-inbound = " + m.insecure().string() + "\n";
  platform::replaceFileAtomically(gameDir / kConfigFileName, cfg);
  loadConfig(gameDir);  // what was written is a configuration the league reads

  // Unlike the hub's entries for its members, this node line has a host, so the member's binkd can
  // call. Mode 0640 lets binkd's group read the password in it.
  writeSecretFile(gameDir / kInclude,
                  includeHeader(v.at("league"), self.address, m, program, gameDir) +
                      nodeLines("the hub " + std::to_string(hub.id) + " " + hub.tag, hub.address, v.at("hub-host"),
                                v.at("password"), hubInbound),
                  0640);
  // This is the port the member's own binkd listens on. The port for calling the hub is part of
  // hub-host, on the node line.
  const int port = std::stoi(w.option("port", std::to_string(kBinkpPort)));
  platform::replaceFileAtomically(gameDir / "binkd.cfg", standaloneConfig(v.at("league") + " board " + self.tag, m,
                                                                          port, w.option("listen"), gameDir));
  platform::replaceFileAtomically(gameDir / kDropIn, dropIn(gameDir));
  makeMailerFolders(m, {hubInbound});
  out << "Wrote league.cfg, league.key, " << kInclude << ", binkd.cfg and " << kDropIn << " in "
      << gameDir.string() << ". Remove the join file: its key is in league.key now.\n";
  // The order matters: export queues the packets, the poll sends them and fetches what the hub
  // holds, and import then reads what came. The poll depends on the export succeeding, but the
  // import runs either way. BINKD.CFG is for the sysop to replace with the path of the
  // configuration in use.
  out << "From cron, as the door's user: */15 * * * * umask 002; " << program.string() << " --league export "
      << gameDir.string() << " && binkd -p -P " << binkdAddress(hub.address) << " BINKD.CFG; " << program.string()
      << " --league import " << gameDir.string() << "\n";
  tellDeployment(out, gameDir, m);
  return 0;
}

}  // namespace

// Replaces whatever was at `path`, so a caller that must keep an old secret calls
// refuseToOverwrite first. The new file takes its name at the commit, after mode and content are
// in place.
void writeSecretFile(const fs::path& path, const std::string& content, mode_t mode) {
  platform::removeFile(path);  // never a mode of an old file's: the new mode from the start
  // A secret is its owner's from the moment it is made, not once the mode is set.
  platform::ReplacementFile file(path, {.ownerOnly = (mode & 077) == 0});
  // The mode is set before the content goes in, so the secret never sits in the file under another
  // one. For 0600 the mask 077 leaves 0 and the file is made for its owner alone; for 0640 it
  // leaves 040, and it is not.
  file.file().setPermissions(mode);
  file.file().writeExactly(content.data(), content.size(), 0);
  file.commit(platform::ReplacementFile::Durability::flushed);
}

// `args` must hold at least the command word, which the error line prints as well. Returns 0 on
// success and 1 on failure, with the reason on `err`; what a command wrote before it failed is not
// undone.
int setupCommand(const std::vector<std::string>& args, const fs::path& workingDir, const fs::path& program,
                 std::ostream& out, std::ostream& err) {
  try {
    const std::string& what = args.at(0);
    if (what == "key") {
      if (args.size() > 2) throw std::runtime_error("key wants at most the game directory");
      // Without a directory, the key goes into the working directory.
      return keyCommand(fs::absolute(args.size() == 2 ? workingDir / args[1] : workingDir), out);
    }
    if (what == "add-member") return addMember(wordsOf(args, 1, {"password"}), workingDir, out);
    if (what == "remove-member") return removeMember(wordsOf(args, 1, {}), workingDir, out);
    // A missing role becomes an empty string, which matches neither name and so reaches the
    // message that says what setup expects.
    const std::string role = args.size() >= 2 ? args[1] : "";
    if (role == "hub")
      return setupHub(wordsOf(args, 2, {"league", "board", "host", "season", "spool", "log", "listen"}), workingDir,
                      program, out);
    if (role == "member")
      return setupMember(wordsOf(args, 2, {"spool", "log", "port", "listen"}), workingDir, program, out);
    throw std::runtime_error("setup is \"setup hub\" or \"setup member\"");
  } catch (const std::exception& e) {
    err << "grapplon: league " << args.at(0) << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace grapplon::league
