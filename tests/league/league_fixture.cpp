/*
 * Builds the three boards on disk and moves packets between them for the league tests. The
 * constructor writes each board's league.cfg and the one key they share. Export and import load
 * that config anew on every call, so a line added by `appendConfig` counts from the next one.
 * `deliver` joins the two by emptying the sender's flow files into the receiver's inbound, and
 * `propagate` runs a whole round in that order.
 */
#include "league_fixture.h"

#include <sys/stat.h>

#include <fstream>

#include "league/outbound.h"
#include "league/wire.h"
#include "platform/files.h"
#include "roster/player_file.h"
#include "support/roster_files.h"

namespace grapplon::testing {
namespace fs = std::filesystem;

LeagueFixture::LeagueFixture() {
  for (size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<unsigned char>(0x11 * (i % 7) + i);
  const std::string keyHex =
      league::toHex(std::string_view(reinterpret_cast<const char*>(key_.data()), key_.size()));
  // B becomes board 2 with tag BBB and address 21:1/102. `board(letter)` indexes boards_ by letter
  // - 'A', so the letters must stay in order and without a gap.
  for (char letter : {'A', 'B', 'C'}) {
    LeagueBoard b;
    b.letter = letter;
    b.id = static_cast<uint16_t>(letter - 'A' + 1);
    b.tag = std::string(3, letter);
    b.address = "21:1/" + std::to_string(100 + b.id);
    b.dir = root_.path() / std::string(1, letter);
    boards_.push_back(b);
  }
  for (const LeagueBoard& b : boards_) {
    fs::create_directories(b.dir);
    std::string cfg = "league = Test League\nseason = 1\n";
    cfg += "board = " + std::to_string(b.id) + " " + b.tag + " " + b.address + "\n";
    const LeagueBoard& hub = boards_[0];
    // The folder at the end of a line marks a link: on B the hub's line ends in B/inbound/AAA,
    // while A has no link to itself and names none.
    cfg += "hub = 1 " + hub.tag + " " + hub.address + (b.id == 1 ? "" : " " + b.inboundFrom(hub).string()) +
           "\n";
    for (const LeagueBoard& m : boards_) {
      // The hub and the board itself already have their own lines. What is left on B is C, listed
      // without a folder because B has no link to it.
      if (m.id == 1 || m.id == b.id) continue;
      cfg += "member = " + std::to_string(m.id) + " " + m.tag + " " + m.address +
             (b.id == 1 ? " " + b.inboundFrom(m).string() : "") + "\n";
    }
    cfg += "outbound = outbound\nhold-hours = 1\n";
    platform::replaceFileAtomically(b.dir / "league.cfg", cfg);
    platform::replaceFileAtomically(b.dir / "league.key", keyHex + "\n", {.ownerOnly = true});
    // `deliver` copies with fs::copy_file, which creates no folders, so they must exist
    // beforehand.
    for (const LeagueBoard& m : boards_)
      if (m.id != b.id) fs::create_directories(b.inboundFrom(m));
  }
}

void LeagueFixture::appendConfig(char letter, const std::string& lines) const {
  const fs::path path = board(letter).dir / "league.cfg";
  platform::replaceFileAtomically(path, TempDir::readFile(path) + lines);
}

std::vector<std::string> LeagueFixture::deliver(char from, char to) const {
  const LeagueBoard& a = board(from);
  const LeagueBoard& b = board(to);
  const auto self = *league::parseAddress(a.address);
  const auto link = *league::parseAddress(b.address);
  std::vector<std::string> names;
  for (league::Flavour f : {league::Flavour::normal, league::Flavour::hold, league::Flavour::crash}) {
    const fs::path flow = league::flowFile(a.outbound(), self, link, f);
    const auto text = platform::readWholeFile(flow);
    if (!text) continue;
    for (std::string line : platform::splitLines(*text)) {
      // A leading '^' asks for the file to be deleted once sent; it is not part of the path.
      const bool remove = !line.empty() && line[0] == '^';
      if (remove) line.erase(0, 1);
      const fs::path file = line;
      fs::path target = b.inboundFrom(a) / file.filename();
      // The name is rebuilt from the original each time, so a third file called x.gpk becomes
      // x.gpk.2 and not x.gpk.1.2.
      for (int i = 1; fs::exists(target); ++i)
        target = b.inboundFrom(a) / (file.filename().string() + "." + std::to_string(i));
      fs::copy_file(file, target);
      if (remove) fs::remove(file);
      names.push_back(target.filename().string());
    }
    // Without this the next delivery would try to carry the same files again.
    fs::remove(flow);
  }
  return names;
}

league::ImportReport LeagueFixture::import(char letter, uint64_t now) const {
  return league::importPackets(config(letter), board(letter).dir, now);
}

league::ExportReport LeagueFixture::exportFrom(char letter, uint64_t now) const {
  return league::exportPackets(config(letter), board(letter).dir, now);
}

void LeagueFixture::propagate(char from, uint64_t now) const {
  exportFrom(from, now);
  if (from != 'A') {
    deliver(from, 'A');
    import('A', now);
  }
  exportFrom('A', now);
  // Both members are served, `from` included, so B also imports whatever the hub attached for it
  // after `propagate('B')`.
  for (char m : {'B', 'C'}) {
    deliver('A', m);
    import(m, now);
  }
}

void LeagueFixture::writeRoster(char letter, const std::vector<roster::WrestlerRecord>& records) const {
  // The qualifier is needed: a plain writeRoster would find this member, which hides the free
  // function.
  testing::writeRoster(board(letter).dir / roster::kRosterFileName, records);
}

std::vector<roster::WrestlerRecord> LeagueFixture::roster(char letter) const {
  return roster::PlayerFile::open(board(letter).dir / roster::kRosterFileName).readAllRecords();
}

std::vector<league::RemoteWrestler> LeagueFixture::remote(char letter) const {
  return league::LeagueFiles(board(letter).dir).loadRemote();
}

std::string LeagueFixture::logOf(char letter) const {
  return TempDir::readFile(board(letter).dir / "league" / "league.log");
}

std::string LeagueFixture::snapshot(char letter) const {
  std::string out;
  // The log is not among these files, so a refused import that only writes to the log leaves the
  // snapshot equal.
  for (const char* name :
       {"player.dat", "league/state.dat", "league/remote.dat", "league/scores.dat", "player.done"})
    out += std::string(name) + ":" + TempDir::readFile(board(letter).dir / name) + "\n";
  return out;
}

std::string packetBytes(const league::LeagueConfig& config, uint16_t origin, uint64_t sequence,
                        const std::vector<league::WrestlerUpdate>& wrestlers) {
  league::Packet p;
  p.leagueId = config.leagueId;
  p.season = config.season;
  p.origin = origin;
  p.sequence = sequence;
  // The same time that `import` takes as its default `now`.
  p.created = LeagueFixture::kNow;
  p.wrestlers = wrestlers;
  return league::encodePacket(p, config.key);
}

}  // namespace grapplon::testing
