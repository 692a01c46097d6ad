// The league's files, in league/ beside player.dat:
//   state.dat   this board's side of the league: the next sequence number of its own
//               packets, the home wrestlers as last sent (id, revision, image), the
//               packets waiting to be handed to a link, how far the queue of match
//               halves has been sent, and per origin board: the last packet applied, the
//               hashes of the packets applied in the last 30 days, and any gap
//   remote.dat  every other board's wrestlers, as their homes last sent them
//   scores.dat  the league scoreboard the hub publishes
//   outq.dat    match halves for other boards, one line each, appended by the nodes
//   league.log  one line for each packet refused, held, or applied, and each failure
// Each .dat file is read whole and replaced whole (written beside, flushed, renamed), and
// only while the league lock (league.lock) is held, so a reader sees the old file or the
// new one. A file whose check sum is wrong is an error, never an empty league.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "league/packet.h"
#include "platform/locked_file.h"

namespace grapplon::league {

struct SeenPacket {
  uint64_t when = 0;  // UTC seconds when it was applied
  std::string hash;   // BLAKE2b-256 of its bytes
};

struct OriginState {
  uint64_t lastApplied = 0;
  uint64_t lastReceived = 0;            // UTC seconds
  uint64_t gapSince = 0;                // when a packet was first held past a gap (0: no gap)
  uint64_t resendAsked = 0;             // when a resend was last asked
  std::map<uint64_t, SeenPacket> seen;  // by sequence
};

struct HomeWrestler {
  uint64_t id = 0;
  uint32_t revision = 0;
  bool gone = false;
  std::string owner;  // as in the record, trailing blanks cut
  roster::RecordBytes image{};
};

struct QueuedFile {
  uint16_t board = 0;      // the link it goes to
  std::string packetName;  // in league/sent/
  bool operator==(const QueuedFile&) const = default;
};

struct LeagueState {
  uint64_t nextSequence = 1;
  uint64_t outqSent = 0;    // bytes of outq.dat already sent
  uint64_t lastExport = 0;  // UTC seconds
  std::string scoresHash;   // of the league scoreboard the hub last sent
  std::map<uint16_t, OriginState> origins;
  std::vector<HomeWrestler> home;
  std::vector<QueuedFile> queue;
};

struct RemoteWrestler {
  uint16_t board = 0;
  uint64_t id = 0;
  uint32_t revision = 0;
  bool gone = false;
  roster::RecordBytes image{};
};

// Every file call of the league goes through the SystemCalls a LeagueFiles holds (the
// real ones unless a test hands in its own), so the fault tests reach all of them.
class LeagueFiles {
 public:
  explicit LeagueFiles(const std::filesystem::path& gameDir,
                       platform::SystemCalls& calls = platform::realSystemCalls());
  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& gameDir() const { return gameDir_; }
  platform::SystemCalls& calls() const { return *calls_; }
  std::filesystem::path path(std::string_view name) const { return dir_ / name; }
  // Creates league/ and its folders (held, refused, sent, out).
  void create() const;

  LeagueState loadState() const;
  void saveState(const LeagueState& state) const;
  std::vector<RemoteWrestler> loadRemote() const;
  void saveRemote(const std::vector<RemoteWrestler>& remote) const;
  std::vector<ScoreRow> loadScores() const;
  void saveScores(const std::vector<ScoreRow>& rows) const;

  // One line, with the UTC time of `now` in front, to league.log, as visible text.
  void log(uint64_t now, std::string_view line) const;

  // A file's bytes (never through a symlink), or nothing when no file has that name; a
  // file that is there and cannot be read raises (never taken for an empty league).
  std::optional<std::string> read(const std::filesystem::path& path) const;
  // A file replaced whole (written beside it, flushed, renamed over it).
  void replace(const std::filesystem::path& path, std::string_view content) const;

 private:
  std::filesystem::path gameDir_, dir_;
  platform::SystemCalls* calls_;
};

// The league lock: held by an import or export for its whole run.
class LeagueLock {
 public:
  // With `wait` false, returns an unlocked LeagueLock when another run holds it.
  LeagueLock(const LeagueFiles& files, bool wait);
  ~LeagueLock();
  LeagueLock(const LeagueLock&) = delete;
  LeagueLock& operator=(const LeagueLock&) = delete;
  bool held() const { return file_.isOpen(); }

 private:
  platform::LockedFile file_;  // open only while the lock is held
};

// The bytes state.dat holds for `state`.
std::string encodeState(const LeagueState& state);

// `text` with every byte that is not printable ASCII (a control byte of a file name a
// peer chose, say) and every backslash written as \xNN: one line that shows on any
// terminal as it is.
std::string visibleText(std::string_view text);

// Text that reaches callers' screens from a roster or another board, made harmless: every
// control byte (C0, DEL, and 0x9B, which 8-bit terminals take for CSI) becomes a blank,
// so no name can start a terminal sequence on a caller's screen.
void blankControls(unsigned char* text, size_t size);
void blankControls(std::string& text);

// BLAKE2b-256 of `bytes`, raw.
std::string hashOf(std::string_view bytes);
std::string utcText(uint64_t seconds);

}  // namespace grapplon::league
