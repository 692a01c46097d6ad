// Three boards of one league in a temporary folder, A the hub, B and C members, each a
// game directory with its league.cfg, key and mailer folders, and a stand-in for the
// mailer that carries what a board attached for a link into the receiver's inbound for
// that link, as binkd does (a second file of the same name gets ".1"). The real binkd
// carries them in the end-to-end test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "league/config.h"
#include "league/export.h"
#include "league/import.h"
#include "league/match_halves.h"
#include "league/status.h"
#include "league/store.h"
#include "roster/wrestler_record.h"
#include "support/temp_dir.h"

namespace grapplon::testing {

struct LeagueBoard {
  char letter = 'A';
  uint16_t id = 1;
  std::string tag;
  std::string address;
  std::filesystem::path dir;
  std::filesystem::path outbound() const { return dir / "outbound"; }
  // The inbound of this board's link to `other`.
  std::filesystem::path inboundFrom(const LeagueBoard& other) const { return dir / "inbound" / other.tag; }
};

class LeagueFixture {
 public:
  LeagueFixture();
  const LeagueBoard& board(char letter) const { return boards_[static_cast<size_t>(letter - 'A')]; }
  league::LeagueConfig config(char letter) const { return league::loadConfig(board(letter).dir); }
  // The folder that holds the boards' game directories.
  const std::filesystem::path& root() const { return root_.path(); }
  // Adds lines to a board's league.cfg.
  void appendConfig(char letter, const std::string& lines) const;
  const league::LeagueKey& key() const { return key_; }

  // Carries every file `from` attached for `to` into `to`'s inbound; returns the names.
  std::vector<std::string> deliver(char from, char to) const;
  league::ImportReport import(char letter, uint64_t now = kNow) const;
  league::ExportReport exportFrom(char letter, uint64_t now = kNow) const;
  // Export on `from`, delivery to the hub and import there, then the hub's export
  // (forwarding) and delivery to and import on every other member.
  void propagate(char from, uint64_t now = kNow) const;

  void writeRoster(char letter, const std::vector<roster::WrestlerRecord>& records) const;
  std::vector<roster::WrestlerRecord> roster(char letter) const;
  std::vector<league::RemoteWrestler> remote(char letter) const;
  std::string logOf(char letter) const;
  // The bytes of every league file and the roster, to show that nothing changed.
  std::string snapshot(char letter) const;

  static constexpr uint64_t kNow = 1'800'000'000;

 private:
  TempDir root_;
  std::vector<LeagueBoard> boards_;
  league::LeagueKey key_{};
};

// A packet of `origin` with the fixture's league and season, sealed with `key`.
std::string packetBytes(const league::LeagueConfig& config, uint16_t origin, uint64_t sequence,
                        const std::vector<league::WrestlerUpdate>& wrestlers = {});

// The lines of a log: all of them, or those that hold `word`.
inline int countLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}
inline int countLines(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(word) != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

// Where the hub's packets for `member` arrive.
inline std::filesystem::path hubInbound(const LeagueFixture& f, char member) {
  return f.board(member).inboundFrom(f.board('A'));
}

}  // namespace grapplon::testing
