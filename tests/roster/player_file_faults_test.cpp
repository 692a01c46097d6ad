// The roster under failing system calls: a full disk part-way through an append, a disk
// error or a refused lock at any call of an append, a result or a record's write, a write that
// takes only part of a record, and calls cut short by signals. Whatever fails, the roster
// on disk is the one before or the one after, whole, and the failure is reported as the
// door error for its errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "roster/player_file.h"
#include "support/roster_files.h"
#include "support/faulty_system_calls.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using roster::Outcome;
using roster::PlayerFile;

// The door error code an operation raised, or nullopt when it succeeded.
template <typename F>
std::optional<int> errorOf(F f) {
  try {
    f();
  } catch (const platform::DoorError& e) {
    return e.code();
  }
  return std::nullopt;
}

class RosterFaults : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }

  // The roster's bytes after `operation` runs on a fault-free roster (which is then put back).
  std::string bytesAfter(const std::function<void(PlayerFile&)>& operation) {
    const std::string before = fileBytes(path);
    {
      PlayerFile f = PlayerFile::open(path);
      operation(f);
    }
    const std::string after = fileBytes(path);
    reset();
    return after;
  }

  // The calls `operation` makes on an open roster.
  std::vector<Call> callsOf(const std::function<void(PlayerFile&)>& operation) {
    FaultySystemCalls learn;
    PlayerFile f = PlayerFile::open(path, learn);
    learn.clear();
    operation(f);
    std::vector<Call> calls = learn.calls();
    f.close();
    reset();
    return calls;
  }

  // The roster as each case starts it, without the journal a result may have left.
  void reset() {
    writeRoster(path, {wrestler("Ann", "A"), wrestler("Bob", "B")});
    std::filesystem::remove(dir / roster::kJournalFileName);
  }

  TempDir dir;
  const std::filesystem::path path = dir / "player.dat";
};

TEST_F(RosterFaults, ADiskThatFillsMidAppendLeavesTheRosterWholeAndIsDiskFull) {
  const std::string before = fileBytes(path);
  for (const size_t room : {0u, 1u, 100u, 179u}) {
    FaultySystemCalls faults;
    PlayerFile f = PlayerFile::open(path, faults);
    faults.fillDiskAfter(room);
    EXPECT_EQ(errorOf([&] { f.appendRecord(wrestler("Cy", "C")); }), platform::errc::kDiskFull) << room;
    EXPECT_EQ(fileBytes(path), before) << "no torn record at the end; " << room << " bytes fitted";
  }
  PlayerFile f = PlayerFile::open(path);
  EXPECT_EQ(f.appendRecord(wrestler("Cy", "C")), 3) << "the next append takes the next whole number";
}

TEST_F(RosterFaults, AFailureAtAnyCallOfAnAppendAResultOrAWriteLeavesOneWholeRoster) {
  const std::vector<std::pair<const char*, std::function<void(PlayerFile&)>>> operations = {
      {"append", [](PlayerFile& f) { f.appendRecord(wrestler("Cy", "C")); }},
      {"result", [](PlayerFile& f) { f.recordResult(2, Outcome::loss); }},
      {"results", [](PlayerFile& f) { f.recordResults(1, Outcome::win, 2, Outcome::loss); }},
      {"write", [](PlayerFile& f) { f.writeRecord(1, wrestler("Dee", "D")); }},
  };
  for (const auto& [name, operation] : operations) {
    const std::string before = fileBytes(path), after = bytesAfter(operation);
    ASSERT_NE(before, after);
    const std::vector<Call> calls = callsOf(operation);
    ASSERT_GE(calls.size(), 5u) << name;
    for (const int err : {EIO, ENOSPC, EACCES}) {
      for (size_t k = 1; k <= calls.size(); ++k) {
        const std::string where = std::string(name) + ": " + callName(calls[k - 1]) + " (call " +
                                  std::to_string(k) + ") failing with " + std::to_string(err);
        FaultySystemCalls faults;
        std::optional<int> code;
        {
          PlayerFile f = PlayerFile::open(path, faults);
          faults.failNthOfAny(static_cast<int>(k), err);
          code = errorOf([&] { operation(f); });
        }
        const std::string now = fileBytes(path);
        EXPECT_TRUE(now == before || now == after) << where;
        if (code) {
          EXPECT_EQ(*code, platform::errorCodeFromErrno(err)) << where;
          EXPECT_EQ(now, before) << "a reported failure changed nothing; " << where;
        }
        if (!code) {
          EXPECT_EQ(now, after) << "a failure not reported let the change through whole; " << where;
        }
        reset();
      }
    }
  }
}

TEST_F(RosterFaults, ShortWritesAndSignalsAnywhereGiveTheSameRoster) {
  const std::vector<std::pair<const char*, std::function<void(PlayerFile&)>>> operations = {
      {"append", [](PlayerFile& f) { EXPECT_EQ(f.appendRecord(wrestler("Cy", "C")), 3); }},
      {"results", [](PlayerFile& f) { f.recordResults(2, Outcome::win, 1, Outcome::loss); }},
      {"write", [](PlayerFile& f) { f.writeRecord(1, wrestler("Dee", "D")); }},
  };
  for (const auto& [name, operation] : operations) {
    const std::string after = bytesAfter(operation);
    const std::vector<Call> calls = callsOf(operation);
    for (size_t k = 1; k <= calls.size(); ++k) {
      FaultySystemCalls faults;
      {
        PlayerFile f = PlayerFile::open(path, faults);
        faults.failNthOfAny(static_cast<int>(k), EINTR);
        EXPECT_EQ(errorOf([&] { operation(f); }), std::nullopt) << name << ": " << callName(calls[k - 1]);
      }
      EXPECT_EQ(fileBytes(path), after) << name << ": EINTR at " << callName(calls[k - 1]);
      reset();
    }
    for (const size_t taken : {1u, 90u, 179u}) {
      FaultySystemCalls faults;
      {
        PlayerFile f = PlayerFile::open(path, faults);
        faults.shortenNthWrite(1, taken);
        EXPECT_EQ(errorOf([&] { operation(f); }), std::nullopt) << name << ": " << taken;
      }
      EXPECT_EQ(fileBytes(path), after) << name << ": the first write took " << taken << " bytes";
      reset();
    }
  }
}

}  // namespace
}  // namespace grapplon::testing
