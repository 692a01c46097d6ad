/*
 * Turns league.cfg into a checked LeagueConfig, or throws an error that says what is wrong.
 * loadConfig feeds the lines one by one to a Reading, which then checks the rules that span
 * several lines. Only after that can the hub's signed member list be applied, since verifying it
 * needs the league id set by that check. The secret keys are read last and only on request. The
 * methods of LeagueConfig answer who is in the league from the result, and build the next list a
 * hub publishes.
 */
#include "league/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "league/wire.h"
#include "platform/files.h"
#include "platform/owner_only.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The number must fill the whole text: "12x", "+5", an empty text and a value too large all fail.
// A minus sign is accepted, so callers check the range themselves.
bool toInt(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Splits at runs of white space with no quoting, so an inbound path containing a blank becomes two
// words and Reading::board refuses the line.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

std::string FtnAddress::text() const {
  std::string t = std::to_string(zone);
  t += ':';
  t += std::to_string(net);
  t += '/';
  t += std::to_string(node);
  // Point 0 is left out, and parseAddress reads a missing point as 0, so the text form reads back
  // as the same address.
  if (point) {
    t += '.';
    t += std::to_string(point);
  }
  return t;
}

std::optional<FtnAddress> parseAddress(std::string_view text) {
  // zone:net/node[.point], with no domain part.
  FtnAddress a;
  // A point that is not given stays 0. For "21:1/102" the passes take 21, 1 and 102, and the loop
  // ends at the third because no dot follows.
  long long v[4] = {0, 0, 0, 0};
  const char seps[] = {':', '/', '.'};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? text.find(seps[i], pos) : std::string_view::npos;
    // The colon and the slash are required; only the dot before the point may be missing.
    if (i < 2 && end == std::string_view::npos) return std::nullopt;
    std::string_view part =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A domain such as "@name" after the node fails here, because toInt wants digits to the end of
    // the part.
    if (part.empty() || !toInt(part, v[i]) || v[i] < 0 || v[i] > 65535) return std::nullopt;
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (i == 2 && pos >= text.size()) return std::nullopt;
  }
  // Only the zone must be above 0; net, node and point may be 0.
  if (v[0] == 0) return std::nullopt;
  a.zone = static_cast<int>(v[0]);
  a.net = static_cast<int>(v[1]);
  a.node = static_cast<int>(v[2]);
  a.point = static_cast<int>(v[3]);
  return a;
}

// The pointers lead into this object, so they hold only while it lives and its members vector is
// unchanged. At the hub, self stands for both entries.
std::vector<const Board*> LeagueConfig::boards() const {
  std::vector<const Board*> out{&self};
  if (!isHub()) out.push_back(&hub);
  for (const Board& m : members) out.push_back(&m);
  return out;
}

// Returns null for an unknown id. The pointer is bound to this object in the same way as those
// from boards().
const Board* LeagueConfig::board(uint16_t id) const {
  for (const Board* b : boards())
    if (b->id == id) return b;
  return nullptr;
}

bool LeagueConfig::wasRemoved(uint16_t id) const {
  return std::any_of(removed.begin(), removed.end(), [&](const ListedBoard& b) { return b.id == id; });
}

// Say the previous list is revision 4 with boards 1, 2 and 3, and board 3 has left: the result
// holds 1, 2 and 3 marked as removed, at revision 5. Called again with that result, it finds no
// change and stays at 5. Without a previous list the revision is 1.
MemberList LeagueConfig::memberList(const std::optional<MemberList>& previous) const {
  MemberList list;
  for (const Board* b : boards())
    list.boards.push_back({b->id, b->tag, b->address.zone, b->address.net, b->address.node, b->address.point, false});
  // Removed boards are carried from list to list, so a member that missed one revision still
  // learns of the removal. An id that is back in the league is found by board() and loses the
  // mark.
  if (previous)
    for (ListedBoard b : previous->boards)
      if (!board(b.id)) {
        b.removed = true;
        list.boards.push_back(b);
      }
  // The comparison below depends on order, so sorting by id keeps reordered member lines from
  // counting as a change.
  std::sort(list.boards.begin(), list.boards.end(),
            [](const ListedBoard& a, const ListedBoard& b) { return a.id < b.id; });
  list.revision = previous ? previous->revision : 0;
  if (!previous || previous->boards != list.boards) ++list.revision;
  return list;
}

namespace {

// 32 bytes as 64 hex digits on the first line of `text`.
template <size_t N>
bool hexKey(std::string_view text, std::array<unsigned char, N>& out) {
  const auto lines = platform::splitLines(text);
  std::string bytes;
  // The output is written only after the text has decoded to exactly N bytes, so a failure leaves
  // it as it was. Later lines are ignored.
  if (lines.empty() || !fromHex(trim(lines[0]), bytes) || bytes.size() != N) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

// A secret key file: readable and writable by its owner alone, 64 hex digits.
template <size_t N>
std::array<unsigned char, N> readSecretKey(const fs::path& file, const char* what, platform::SystemCalls& calls) {
  // The file's mode is checked before its content is read, and the messages name the file but
  // never what is in it.
  struct stat st {};
  if (calls.stat(file.c_str(), &st) != 0) throw std::runtime_error(std::string("cannot read ") + what + " " + file.string());
  if (const auto others = platform::othersMayRead(file, st))
    throw std::runtime_error(std::string(what) + " " + file.string() + " " + *others);
  const auto text = platform::readWholeFile(file, true, calls);
  std::array<unsigned char, N> key{};
  if (!text) throw std::runtime_error(std::string("cannot read ") + what + " " + file.string());
  if (!hexKey(*text, key)) throw std::runtime_error(std::string(what) + " " + file.string() + " is not 64 hex digits");
  return key;
}

}  // namespace

namespace {

// league.cfg as it is read, before it is checked as a whole.
struct Reading {
  fs::path gameDir, path;
  LeagueConfig c;
  // Both board ids start at 0, so without these flags a file naming neither board would look like
  // a hub's own.
  bool haveSelf = false, haveHub = false;
  fs::path keyFile, signFile;
  // Empty until a send line is read, because the default depends on whether this board is the hub,
  // which is known only at the end of the file.
  std::optional<Flavour> flavour;
  int lineNo = 0;

  // Gives back the exception for the caller to throw, with the number of the line now being read.
  std::runtime_error bad(const std::string& why) const {
    return std::runtime_error(path.string() + " line " + std::to_string(lineNo) + ": " + why);
  }
  fs::path resolve(const std::string& p) const { return fs::path(p).is_absolute() ? fs::path(p) : gameDir / p; }
  // "id tag address [inbound]".
  Board board(const std::string& name, const std::string& value, bool inboundAllowed) const {
    // A missing inbound is accepted here and left empty; checkWhole decides later whether this
    // board's role needs one.
    const auto w = words(value);
    if (w.size() < 3 || w.size() > 4) throw bad(name + " wants: id tag address" + (inboundAllowed ? " [inbound]" : ""));
    if (w.size() == 4 && !inboundAllowed) throw bad("this board has no inbound of its own");
    Board b;
    long long id = 0;
    if (!toInt(w[0], id) || id < 1 || id > 65535) throw bad("board id must be 1 to 65535");
    b.id = static_cast<uint16_t>(id);
    if (w[1].size() != 3) throw bad("a board's tag is three characters");
    b.tag = w[1];
    const auto a = parseAddress(w[2]);
    if (!a) throw bad("not an FTN address (zone:net/node[.point]): " + w[2]);
    b.address = *a;
    if (w.size() == 4) b.inbound = resolve(w[3]);
    return b;
  }
  void setting(const std::string& name, const std::string& value);
  void checkWhole();
};

// A repeated setting replaces the earlier value, except member, which adds a board each time. An
// unknown name is an error, so a misspelt setting cannot quietly leave the default in force.
void Reading::setting(const std::string& name, const std::string& value) {
  if (name == "league") {
    if (value.empty()) throw bad("the league needs a name");
    c.leagueName = value;
  } else if (name == "season") {
    long long s = 0;
    // The upper limit is the largest value of the 32-bit field, so the cast below loses nothing.
    if (!toInt(value, s) || s < 1 || s > 0xFFFFFFFFll) throw bad("season must be a number from 1");
    c.season = static_cast<uint32_t>(s);
  } else if (name == "board") {
    c.self = board(name, value, false);
    haveSelf = true;
  } else if (name == "hub") {
    c.hub = board(name, value, true);
    haveHub = true;
  } else if (name == "member") {
    c.members.push_back(board(name, value, true));
  } else if (name == "outbound") {
    c.outbound = resolve(value);
  } else if (name == "insecure-inbound") {
    c.insecureInbound = resolve(value);
  } else if (name == "host") {
    c.host = value;
  } else if (name == "hub-key") {
    HubPublicKey key{};
    if (!hexKey(value, key)) throw bad("hub-key is the hub's public key, 64 hex digits");
    c.hubKey = key;
  } else if (name == "hub-sign-file") {
    signFile = resolve(value);
  } else if (name == "key-file") {
    keyFile = resolve(value);
  } else if (name == "hold-hours") {
    long long h = 0;
    // Zero is allowed and means no waiting; the top is 8760 hours, a year of 365 days.
    if (!toInt(value, h) || h < 0 || h > 24 * 365) throw bad("hold-hours must be a whole number of hours");
    c.holdHours = static_cast<double>(h);
  } else if (name == "send") {
    if (value == "normal") flavour = Flavour::normal;
    else if (value == "hold") flavour = Flavour::hold;
    else if (value == "crash") flavour = Flavour::crash;
    else throw bad("send is normal, hold or crash");
  } else {
    throw bad("unknown setting " + name);
  }
}

void Reading::checkWhole() {
  // These faults belong to the file as a whole, so the message carries no line number.
  auto fail = [&](const std::string& what) { return std::runtime_error(path.string() + ": " + what); };
  if (c.leagueName.empty()) throw fail("no league line");
  if (!haveSelf) throw fail("no board line");
  if (!haveHub) throw fail("no hub line");
  if (c.outbound.empty()) throw fail("no outbound line");
  // The hub's own line names the hub; this board and the hub are not members again.
  std::erase_if(c.members, [&](const Board& m) { return m.id == c.self.id && !c.isHub(); });
  if (c.isHub()) {
    // At the hub the hub line wins: with "1 XYZ" on the board line and "1 AAA" on the hub line,
    // the tag becomes AAA.
    c.self.tag = c.hub.tag;
    c.self.address = c.hub.address;
  }
  // Runs after the clean-up above, and boards() gives the hub once, so a hub that is also this
  // board is not reported as listed twice.
  std::set<uint16_t> ids;
  std::set<std::string> tags;
  for (const Board* b : c.boards()) {
    if (!ids.insert(b->id).second) throw fail("board " + std::to_string(b->id) + " is listed twice");
    if (!tags.insert(b->tag).second) throw fail("tag " + b->tag + " is listed twice");
  }
  // A member scans only the link to its hub, so it needs that one inbound; the hub needs one for
  // each member.
  if (!c.isHub() && c.hub.inbound.empty()) throw fail("the hub line needs the inbound of the hub's link");
  if (c.isHub())
    for (const Board& m : c.members)
      if (m.inbound.empty()) throw fail("member " + std::to_string(m.id) + " needs the inbound of its link");
  c.leagueId = leagueIdOf(c.leagueName);
  c.flavour = flavour.value_or(c.isHub() ? Flavour::hold : Flavour::normal);
}

// The hub's signed member list (league/members.dat), checked against hub-key: at a
// member, the boards of the league in place of any member lines; at the hub, the boards
// it once listed and has since removed. A list that does not verify counts as none.
void takeMemberList(LeagueConfig& c, const fs::path& gameDir, platform::SystemCalls& calls) {
  if (!c.hubKey) return;
  const auto bytes = platform::readWholeFile(gameDir / "league" / kMemberListFileName, false, calls);
  const auto list = bytes ? readMemberList(*bytes, c.leagueId, c.season, *c.hubKey) : std::nullopt;
  // Leaves before anything is cleared, so the member lines of league.cfg stay in use until a list
  // verifies.
  if (!list) return;
  c.membersRevision = list->revision;
  // The hub keeps its own member lines, because its list is made from them and not the other way
  // round.
  if (!c.isHub()) c.members.clear();
  for (const ListedBoard& b : list->boards) {
    if (b.removed) {
      c.removed.push_back(b);
    } else if (!c.isHub() && b.id != c.self.id && b.id != c.hub.id) {
      // The inbound is empty because a member has no direct link to these boards. This board and
      // the hub keep the tag and address given in league.cfg.
      c.members.push_back(Board{b.id, b.tag, FtnAddress{b.zone, b.net, b.node, b.point}, {}});
    }
  }
}

}  // namespace

LeagueConfig loadConfig(const fs::path& relativeGameDir, bool withKey, platform::SystemCalls& calls) {
  Reading r;
  r.gameDir = fs::absolute(relativeGameDir);
  r.path = r.gameDir / kConfigFileName;
  // The default key paths are set before the lines are read, so that a key-file or hub-sign-file
  // line can replace them.
  r.keyFile = r.gameDir / "league.key";
  r.signFile = r.gameDir / "hub-sign.key";
  const auto text = platform::readWholeFile(r.path, true, calls);
  if (!text) throw std::runtime_error("cannot read " + r.path.string());
  for (const std::string& raw : platform::splitLines(*text)) {
    // Counted before blank and comment lines are skipped, so the number in a message matches what
    // an editor shows.
    ++r.lineNo;
    std::string line = raw;
    // Cuts at the first hash sign even inside a value, so no name or path can contain one: "league
    // = A #1" gives "A".
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    // Only the first equals sign divides the line; later ones stay in the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) throw r.bad("expected name = value");
    r.setting(trim(std::string_view(line).substr(0, eq)), trim(std::string_view(line).substr(eq + 1)));
  }
  r.checkWhole();
  LeagueConfig& c = r.c;
  takeMemberList(c, r.gameDir, calls);
  // Returns before either secret file is opened, so hubSeed stays empty and such a configuration
  // cannot sign a member list.
  if (!withKey) return c;
  c.key = readSecretKey<kKeySize>(r.keyFile, "the league key", calls);
  if (c.isHub() && c.hubKey) {
    c.hubSeed = readSecretKey<kHubSeedSize>(r.signFile, "the hub's signing key", calls);
    // Caught while loading, because lists signed with a seed that does not match hub-key would
    // fail the check made with that key.
    if (publicKeyOf(*c.hubSeed) != *c.hubKey)
      throw std::runtime_error(r.path.string() + ": hub-key is not the public key of " + r.signFile.string());
  }
  return c;
}

}  // namespace grapplon::league
