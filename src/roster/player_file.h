// player.dat, the roster shared by every node: 180-byte records read and written with
// pread/pwrite under POSIX record locks (shared to read, exclusive for each change and
// for an append, which counts and writes under one lock).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "roster/wrestler_record.h"

namespace grapplon::roster {

inline constexpr const char* kRosterFileName = "player.dat";

enum class Outcome { win, loss, even };

class PlayerFile {
 public:
  // openRoster: opens `path` for reading and writing, creating it empty when missing.
  static PlayerFile open(const std::filesystem::path& path);
  PlayerFile(PlayerFile&& other) noexcept;
  PlayerFile& operator=(PlayerFile&& other) noexcept;
  PlayerFile(const PlayerFile&) = delete;
  PlayerFile& operator=(const PlayerFile&) = delete;
  ~PlayerFile();

  // File length / 180, rounded to the nearest whole number.
  int recordCount() const;
  // Record n (from 1). A record past the end, or cut short, raises DoorError 62.
  WrestlerRecord readRecord(int n) const;
  // Writes record n (n = count + 1 extends the file).
  void writeRecord(int n, const WrestlerRecord& record);
  // Writes the record as number count + 1 and returns that number.
  int appendRecord(const WrestlerRecord& record);
  // The first record whose owner, without trailing blanks, is `userName` (exact case;
  // a name longer than 30 characters is matched by its first 30).
  std::optional<int> findOwner(std::string_view userName) const;
  // Adds the outcome to record n's wins or losses, recomputes its score and writes it
  // back, all under one exclusive lock; returns the record as written.
  WrestlerRecord recordResult(int n, Outcome outcome);
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  explicit PlayerFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// A record as wrestler creation and the editor start it: blank texts, all three counts
// "0" followed by three blanks.
WrestlerRecord freshRecord();
// The two built-in computer wrestlers, "The Bullet" and "Universal Heart Throb".
WrestlerRecord builtInWrestler(int which);
// Drops every record whose owner, in capitals and without trailing blanks, equals
// `ownerName` in capitals, and every record whose owner begins with a blank. The new
// roster is built beside the old one and renamed over it.
void compactRoster(const std::filesystem::path& rosterPath, std::string_view ownerName);

}  // namespace grapplon::roster
