// The built door on Windows as a Windows BBS starts it (Mystic, Synchronet, EleBBS): a
// small BBS of the tests' own accepts a TCP caller on 127.0.0.1, writes DOOR32.SYS with
// comm type 2 and its socket's handle on line 2, and starts grapplon.exe with
// CreateProcess, the handle inherited. Or it writes DOOR.SYS and has the door connect
// back to it for the caller (/CONNECT, ENiGMA's "io: socket"). The test is the caller
// too, played by the soak's scripted caller over that very connection.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounting.h"
#include "platform/files.h"
#include "platform/system_calls.h"
#include "platform/text.h"
#include "roster/player_file.h"
#include "scripted_caller.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorReport = "\x1b[24;80R";
// Longest a visit may take here (the referee's count alone is six seconds a match).
constexpr auto kVisitLimit = std::chrono::seconds(150);

SOCKET overlappedSocket(DWORD flags) {
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | flags);
}

// One node of the BBS: the caller's connection accepted, the door started on it.
class BbsNode {
 public:
  enum class Handoff {
    door32Socket,  // DOOR32.SYS, the caller's socket inherited
    doorSysConnectBack,  // DOOR.SYS, the door connects to the BBS's port for the caller
  };

  BbsNode(const fs::path& gameDir, int node, const std::string& callerName, Handoff handoff = Handoff::door32Socket)
      : gameDir_(gameDir), node_(node) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // The BBS's listener and the caller's end are never inherited: the door's copy of
    // the line is the one handle the BBS hands it.
    const SOCKET listener = overlappedSocket(WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    const fs::path nodeDir = gameDir_ / ("node" + std::to_string(node_));
    fs::create_directories(nodeDir);
    if (handoff == Handoff::doorSysConnectBack) {
      listener_ = listener;
      port_ = ntohs(a.sin_port);
      // DOOR.SYS with its seconds left (line 18) a second short of its 60 minutes: the
      // door writes the two back agreeing, so a rewritten file shows.
      std::vector<std::string> lines = doorSysLines({.node = node_, .userName = callerName});
      lines[17] = "3599";
      for (const std::string& line : lines) dropText_ += line + "\r\n";
      dropFile_ = nodeDir / "DOOR.SYS";
      platform::replaceFileAtomically(dropFile_, dropText_);
      platform::replaceFileAtomically(config(), doorConfig(dropFile_.string(), "Quillhaven BBS"));
      return;
    }
    caller_ = overlappedSocket(WSA_FLAG_NO_HANDLE_INHERIT);
    connect(caller_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    line_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    SetHandleInformation(reinterpret_cast<HANDLE>(line_), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // DOOR32.SYS as the BBS writes it for a telnet caller, and the door's configuration.
    dropFile_ = nodeDir / "DOOR32.SYS";
    dropText_ = "2\r\n" + std::to_string(static_cast<unsigned long long>(line_)) + "\r\n38400\r\nQuillhaven BBS\r\n" +
                std::to_string(node_) + "\r\n" + callerName + "\r\n" + callerName + "\r\n10\r\n60\r\n1\r\n" +
                std::to_string(node_) + "\r\n";
    platform::replaceFileAtomically(dropFile_, dropText_);
    platform::replaceFileAtomically(config(), doorConfig(dropFile_.string(), "Quillhaven BBS"));
  }

  ~BbsNode() {
    if (door_.hProcess != nullptr) {
      if (WaitForSingleObject(door_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(door_.hProcess, 99);
      CloseHandle(door_.hProcess);
    }
    hangUp();
    if (line_ != INVALID_SOCKET) closesocket(line_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }

  fs::path config() const { return gameDir_ / ("door" + std::to_string(node_) + ".cfg"); }
  const fs::path& dropFile() const { return dropFile_; }
  const std::string& dropText() const { return dropText_; }
  SOCKET line() const { return line_; }

  // Starts grapplon.exe in the game directory, the line's handle inherited, with nothing
  // on its standard input/output (no console: headless, as a BBS running as a service).
  bool startDoor() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = start.hStdOutput = start.hStdError = nothing;
    const std::wstring program = fs::path(GRAPPLON_BINARY).wstring();
    std::wstring command = L"\"" + program + L"\" " + config().filename().wstring();
    if (listener_ != INVALID_SOCKET) command += L" /CONNECT:" + std::to_wstring(port_);
    const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, gameDir_.wstring().c_str(), &start, &door_) != 0;
    CloseHandle(nothing);
    if (!started) return false;
    CloseHandle(door_.hThread);
    if (listener_ == INVALID_SOCKET) return true;
    // The door's connection is the caller's line: the BBS relays it, here the test plays it.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    timeval limit{30, 0};
    if (select(0, &ready, nullptr, nullptr, &limit) <= 0) return false;
    caller_ = accept(listener_, nullptr, nullptr);
    return caller_ != INVALID_SOCKET;
  }

  // Plays the caller until the door's farewell, the plan's hang-up or the time limit:
  // what the door sent.
  std::string play(bench::ScriptedCaller& caller) {
    std::string received;
    size_t queried = 0;
    const auto until = Steady::now() + kVisitLimit;
    while (Steady::now() < until && !caller.finished() && !caller.lost()) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(caller_, &readable);
      timeval second{1, 0};
      if (select(0, &readable, nullptr, nullptr, &second) <= 0) continue;
      char buf[4096];
      const int n = recv(caller_, buf, sizeof buf, 0);
      if (n <= 0) break;  // the door has ended, and the BBS hung up
      received.append(buf, static_cast<size_t>(n));
      // The terminal answers the door's cursor-position requests, as a telnet client does.
      for (size_t at; (at = received.find(kCursorQuery, queried)) != std::string::npos; queried = at + 1)
        send(caller_, kCursorReport.data(), static_cast<int>(kCursorReport.size()), 0);
      const std::string typed = caller.next(received);
      if (caller.hangUpNow()) {
        hangUp();
        break;
      }
      if (!typed.empty()) send(caller_, typed.data(), static_cast<int>(typed.size()), 0);
    }
    return received;
  }

  void hangUp() {
    if (caller_ != INVALID_SOCKET) closesocket(caller_);
    caller_ = INVALID_SOCKET;
  }
  SOCKET caller() const { return caller_; }

  // The door's exit code once it has ended, or -1 when it has not within `seconds`.
  int doorEnds(DWORD seconds) {
    if (WaitForSingleObject(door_.hProcess, seconds * 1000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(door_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  fs::path gameDir_;
  int node_;
  SOCKET caller_ = INVALID_SOCKET;
  SOCKET line_ = INVALID_SOCKET;
  SOCKET listener_ = INVALID_SOCKET;  // the connection back's port, while the door is awaited
  int port_ = 0;
  fs::path dropFile_;
  std::string dropText_;
  PROCESS_INFORMATION door_{};
};

void prepareGameDir(const TempDir& dir) {
  for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
    fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name, fs::copy_options::overwrite_existing);
}

std::vector<roster::WrestlerRecord> rosterOf(const TempDir& dir) {
  return roster::PlayerFile::open(dir / "player.dat").readAllRecords();
}

int recordOf(const std::vector<roster::WrestlerRecord>& records, const std::string& owner) {
  for (size_t i = 0; i < records.size(); ++i)
    if (platform::withoutTrailingBlanks(records[i].ownerName) == owner) return static_cast<int>(i) + 1;
  return 0;
}

bench::CallerPlan visit(const std::string& wrestler, int matches, uint32_t seed) {
  bench::CallerPlan plan;
  plan.wrestlerName = wrestler;
  plan.matches = matches;
  plan.seed = seed;
  plan.forfeitChance = 0;     // every match to the pin
  plan.scoreboardChance = 1;  // and the scoreboard after it
  return plan;
}

TEST(Win32Bbs, AWholeVisitOverTheInheritedSocketAndTheLineGivenBackToTheBbs) {
  TempDir dir;
  prepareGameDir(dir);
  BbsNode bbs(dir.path(), 1, "Joe Caller");
  ASSERT_TRUE(bbs.startDoor());
  bench::ScriptedCaller caller(visit("Windows Wrestler", 1, 7));
  const std::string seen = bbs.play(caller);
  ASSERT_FALSE(caller.lost()) << seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0);
  EXPECT_TRUE(caller.finished()) << "the farewell came";
  EXPECT_EQ(caller.matchesPlayed(), 1);
  ASSERT_EQ(caller.results().size(), 1u) << "the pin line came";
  EXPECT_NE(seen.find("Wrestler"), std::string::npos);
  EXPECT_EQ(bbs.doorEnds(30), 0);
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR")) << platform::readWholeFile(dir / "GTHOLD.ERR").value_or("");

  // Created, and the match counted on both sides.
  const auto records = rosterOf(dir);
  const int mine = recordOf(records, "Joe Caller");
  ASSERT_GT(mine, 0);
  EXPECT_EQ(platform::withoutTrailingBlanks(records[static_cast<size_t>(mine - 1)].wrestlerName), "Windows Wrestler");
  const bench::MatchResult match = caller.results()[0];
  const auto& me = records[static_cast<size_t>(mine - 1)];
  const auto& them = records[static_cast<size_t>(match.opponent - 1)];
  EXPECT_EQ(roster::readCount(match.won ? me.wins : me.losses), 1);
  EXPECT_EQ(roster::readCount(match.won ? them.losses : them.wins), 1);
  EXPECT_TRUE(fs::exists(dir / "scores.fmt"));
  EXPECT_EQ(*platform::readWholeFile(dir / "node1" / "DOOR32.SYS"), bbs.dropText())
      << "DOOR32.SYS has nothing to write back";

  // The BBS has its caller back: connected (the door never shut the socket down) and
  // blocking (a read with nothing to read waits and times out).
  const std::string back = "Back at Quillhaven BBS";
  ASSERT_EQ(send(bbs.line(), back.data(), static_cast<int>(back.size()), 0), static_cast<int>(back.size()));
  std::string got;
  char buf[256];
  while (got.find(back) == std::string::npos) {
    const int n = recv(bbs.caller(), buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find(back), std::string::npos) << "the caller was hung up on";
  const DWORD timeout = 200;
  setsockopt(bbs.line(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  EXPECT_EQ(recv(bbs.line(), buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT) << "the socket came back non-blocking";
}

// Creation, a match to the pin, the scoreboard, and then the caller hangs up: the door
// sees the carrier gone and ends without a farewell or an error, the match and the
// scoreboard's file kept.
TEST(Win32Bbs, ACallerWhoHangsUpDuringTheScoreboardEndsTheDoorWithTheMatchKept) {
  TempDir dir;
  prepareGameDir(dir);
  BbsNode bbs(dir.path(), 2, "Ann Other");
  ASSERT_TRUE(bbs.startDoor());
  bench::CallerPlan plan = visit("Hang Up Harry", 1, 11);
  plan.hangUpOnText = "SCORE";  // the scoreboard's heading
  bench::ScriptedCaller caller(plan);
  const std::string seen = bbs.play(caller);
  ASSERT_FALSE(caller.lost()) << seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0);
  ASSERT_TRUE(caller.hangUpNow()) << "the scoreboard came";
  ASSERT_EQ(caller.results().size(), 1u) << "after the match's pin";
  EXPECT_EQ(bbs.doorEnds(30), 0) << "the door ended on the hang-up";
  EXPECT_EQ(seen.find("reloads."), std::string::npos) << "no farewell to a caller who has gone";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR")) << platform::readWholeFile(dir / "GTHOLD.ERR").value_or("");
  EXPECT_EQ(*platform::readWholeFile(dir / "node2" / "DOOR32.SYS"), bbs.dropText())
      << "DOOR32.SYS has nothing to write back";
  EXPECT_TRUE(fs::exists(dir / "scores.fmt"));
  const auto records = rosterOf(dir);
  const int mine = recordOf(records, "Ann Other");
  ASSERT_GT(mine, 0) << "the wrestler was created and kept";
  const auto& me = records[static_cast<size_t>(mine - 1)];
  EXPECT_EQ(roster::readCount(me.wins) + roster::readCount(me.losses), 1) << "the match was counted";
}

// DOOR.SYS and the door's connection back to the BBS for its caller: the caller hangs up
// after the match, at the scoreboard, and the door ends on it with DOOR.SYS written back,
// the time left in it as the door counted it.
TEST(Win32Bbs, ACallerOnTheConnectionBackWhoHangsUpHasDoorSysWrittenBack) {
  TempDir dir;
  prepareGameDir(dir);
  BbsNode bbs(dir.path(), 3, "Connie Back", BbsNode::Handoff::doorSysConnectBack);
  ASSERT_TRUE(bbs.startDoor()) << "the door connected back";
  bench::CallerPlan plan = visit("Return Ticket", 1, 5);
  plan.hangUpOnText = "SCORE";
  bench::ScriptedCaller caller(plan);
  const std::string seen = bbs.play(caller);
  ASSERT_FALSE(caller.lost()) << seen.substr(seen.size() > 2000 ? seen.size() - 2000 : 0);
  ASSERT_TRUE(caller.hangUpNow()) << "the scoreboard came";
  EXPECT_EQ(bbs.doorEnds(30), 0) << "the door ended on the hang-up";
  EXPECT_EQ(seen.find("reloads."), std::string::npos) << "no farewell to a caller who has gone";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR")) << platform::readWholeFile(dir / "GTHOLD.ERR").value_or("");

  const std::vector<std::string> doorSys = platform::splitLines(*platform::readWholeFile(bbs.dropFile()));
  ASSERT_EQ(doorSys.size(), 52u) << "written back whole";
  const int left = std::stoi(doorSys[18]);
  EXPECT_TRUE(left == 60 || left == 59) << "minutes left: " << doorSys[18];
  EXPECT_EQ(doorSys[17], std::to_string(left * 60)) << "the seconds left written back with the minutes";
  EXPECT_EQ(doorSys[9], "Connie Back");
  const auto records = rosterOf(dir);
  const int mine = recordOf(records, "Connie Back");
  ASSERT_GT(mine, 0) << "the wrestler was created and kept";
  const auto& me = records[static_cast<size_t>(mine - 1)];
  EXPECT_EQ(roster::readCount(me.wins) + roster::readCount(me.losses), 1) << "the match was counted";
}

// Two nodes of the BBS on one roster at once, each caller wrestling three matches: the
// roster counts every match both callers saw, on both sides, exactly once.
TEST(Win32Bbs, TwoDoorsOnOneRosterKeepEveryResultExactlyOnce) {
  TempDir dir;
  prepareGameDir(dir);
  // The roster is seeded before both start, as the first caller of the day seeds it.
  BbsNode one(dir.path(), 1, "Node One Caller");
  BbsNode two(dir.path(), 2, "Node Two Caller");
  ASSERT_TRUE(one.startDoor());
  ASSERT_TRUE(two.startDoor());
  bench::ScriptedCaller first(visit("First Flyer", 3, 21)), second(visit("Second Slammer", 3, 42));
  // Both callers play at the same time: one thread each.
  std::string seenOne, seenTwo;
  std::thread other([&] { seenTwo = two.play(second); });
  seenOne = one.play(first);
  other.join();
  ASSERT_FALSE(first.lost()) << seenOne.substr(seenOne.size() > 2000 ? seenOne.size() - 2000 : 0);
  ASSERT_FALSE(second.lost()) << seenTwo.substr(seenTwo.size() > 2000 ? seenTwo.size() - 2000 : 0);
  EXPECT_TRUE(first.finished() && second.finished());
  EXPECT_EQ(one.doorEnds(30), 0);
  EXPECT_EQ(two.doorEnds(30), 0);
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR")) << platform::readWholeFile(dir / "GTHOLD.ERR").value_or("");

  const auto records = rosterOf(dir);
  const int recordOne = recordOf(records, "Node One Caller"), recordTwo = recordOf(records, "Node Two Caller");
  ASSERT_GT(recordOne, 0);
  ASSERT_GT(recordTwo, 0);
  std::vector<bench::Match> counted;
  for (const auto& r : first.results()) counted.push_back({recordOne, r.opponent, r.won});
  for (const auto& r : second.results()) counted.push_back({recordTwo, r.opponent, r.won});
  EXPECT_EQ(counted.size(), 6u) << "every match came to its pin";
  bench::Tallies after;
  for (size_t i = 0; i < records.size(); ++i)
    after[static_cast<int>(i) + 1] = {roster::readCount(records[i].wins), roster::readCount(records[i].losses)};
  const bench::Accounting a = bench::checkAccounting({}, after, counted, {});
  EXPECT_TRUE(a.exact);
  for (const std::string& p : a.problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace grapplon::testing
