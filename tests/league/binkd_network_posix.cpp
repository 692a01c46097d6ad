/*
 * Runs real binkd processes and the game binary for the league tests, and waits for them by events
 * with deadlines instead of fixed sleeps. The constructor picks the ports and then writes a
 * configuration for each board. Each binkd leads a process group of its own, so a signal to -pid
 * reaches its session children too, and waitFor can find those that are left through /proc. Both
 * killServer and poll end in waitFor, which reaps the leader. A server counts as started once
 * waitForFiles has seen its log report the listening socket.
 */
#include "binkd_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "game/match_fixture.h"
#include "platform/files.h"

// Handed to posix_spawnp, so that the children inherit the test's environment, PATH included.
extern char** environ;

namespace grapplon::testing {
namespace fs = std::filesystem;
using namespace std::chrono;

// The port in the zeroed address is 0, which lets the kernel pick one; getsockname then tells
// which. The socket is closed again, so the number stands for a port that was free at that moment.
int freeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Needs at least the program name in argv. Throws when the program cannot be started; otherwise
// the caller has to reap the pid.
pid_t startProcessGroup(const std::vector<std::string>& argv, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order they were added, so standard output is already the file when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid the group id, which is what lets the other methods signal
  // -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  // The pointers refer to the strings in argv and are used only until posix_spawnp returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself. A name without a slash is looked up on the PATH.
  const int err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

std::string binkdProgram() { return fs::exists("/usr/sbin/binkd") ? "/usr/sbin/binkd" : "binkd"; }

// Plays the screens one step at a time and checks where each leads. A failed ASSERT only returns
// from this function, so a caller has to ask gtest whether the match was played to its end.
void forfeitMatch(const fs::path& gameDir, int player, int opponent) {
  match::MatchSession m({.ansi = false});
  m.s.ctx.gameDir = gameDir;
  m.g.roster.playerRecordNo = player;
  // 375 draws for each of the two introductions, 750 values in all.
  m.rng.addRepeated(375 * 2, 0.5);  // the crowd's shouts at both introductions
  // The first return ends the opponent's number; the others are typed ahead for the screens up to
  // the match.
  m.s.line.type(std::to_string(opponent) + "\r\r\r\r");
  using game::Screen;
  ASSERT_EQ(m.step(Screen::chooseOpponent), Screen::askOpponentNumber);
  ASSERT_EQ(m.step(Screen::askOpponentNumber), Screen::introduceWrestlers);
  ASSERT_EQ(m.step(Screen::introduceWrestlers), Screen::drawMatchScreen);
  ASSERT_EQ(m.step(Screen::drawMatchScreen), Screen::callerTurn);
  // Entered as the caller's move, 13 takes the turn straight to the pin count.
  m.s.line.type("13\r\r\r");
  ASSERT_EQ(m.step(Screen::callerTurn), Screen::pinCount);
  ASSERT_EQ(m.step(Screen::pinCount), Screen::offerScoreboard);
}

namespace {

// Running, not a zombie waiting for its parent.
bool alive(int pid) {
  const std::string stat = TempDir::readFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may contain one itself, so the last one counts. In
  // "123 (binkd) S" it is at 10 and the state letter at 12.
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// Debian installs binkd in /usr/sbin, which a user's PATH often lacks.
std::string binkd() { return binkdProgram(); }

// The domain has to match the one declared in writeConfig's domain line.
std::string addressOf(const LeagueBoard& b) { return b.address + "@fidonet"; }

}  // namespace

BinkdNetwork::BinkdNetwork(const LeagueFixture& boards) : boards_(boards) {
  // All the ports are chosen before the first configuration is written, because the members' files
  // name the hub's port.
  for (int i = 0; i < 3; ++i) ports_[i] = freeLoopbackPort();
  for (char letter : {'A', 'B', 'C'}) {
    const fs::path dir = boards_.board(letter).dir;
    fs::create_directories(dir / "inbound" / "insecure");
    fs::create_directories(dir / "binkd-tmp");
    fs::create_directories(dir / "outbound");
    writeConfig(letter);
  }
}

BinkdNetwork::~BinkdNetwork() {
  // Does nothing for a board whose server is not running.
  for (char letter : {'A', 'B', 'C'}) killServer(letter, SIGKILL);
}

void BinkdNetwork::writeConfig(char letter, long hubRate) const {
  const LeagueBoard& b = boards_.board(letter);
  const LeagueBoard& hub = boards_.board('A');
  const fs::path dir = b.dir;
  std::string cfg;
  cfg += "domain fidonet " + (dir / "outbound").string() + " 21\n";
  cfg += "address " + addressOf(b) + "\n";
  cfg += "sysname \"Board " + std::string(1, letter) + "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n";
  cfg += "nodeinfo TCP,BINKP\n";
  cfg += "iport " + std::to_string(port(letter)) + "\nlisten 127.0.0.1\n";
  cfg += "log " + (dir / "binkd.log").string() + "\nloglevel 4\nconlog 0\n";
  cfg += "inbound " + (dir / "inbound").string() + "\n";
  cfg += "inbound-nonsecure " + (dir / "inbound" / "insecure").string() + "\n";
  cfg += "temp-inbound " + (dir / "binkd-tmp").string() + "\n";
  cfg += "exec \"!" + std::string(GRAPPLON_BINARY) + " --league import " + dir.string() + "\" *.gpk*\n";
  if (hubRate > 0 && letter == 'A') cfg += "limit-rate all " + std::to_string(hubRate) + " *\n";
  // The hub's node lines carry "-" in place of a host, so it has no address to call and waits for
  // its members. Both ends build the password from the member's tag, so they agree.
  if (letter == 'A') {
    for (char m : {'B', 'C'}) {
      const LeagueBoard& mb = boards_.board(m);
      cfg += "node " + addressOf(mb) + " - pass" + mb.tag + " - - " + b.inboundFrom(mb).string() + "\n";
    }
  } else {
    cfg += "node " + addressOf(hub) + " 127.0.0.1:" + std::to_string(port('A')) + " pass" + b.tag + " - - " +
           b.inboundFrom(hub).string() + "\n";
  }
  platform::replaceFileAtomically(dir / "binkd.cfg", cfg);
}

void BinkdNetwork::startServer(char letter) {
  const fs::path dir = boards_.board(letter).dir;
  const fs::path log = dir / "binkd.log";
  // The log keeps the lines of earlier runs. Searching from its old length stops a restart from
  // taking the previous server's listen line for its own.
  const size_t before = TempDir::readFile(log).size();
  servers_[letter - 'A'] = startProcessGroup({binkd(), "-s", (dir / "binkd.cfg").string()}, dir / "binkd.out");
  // binkd logs "servmgr listen on ADDRESS:PORT" once its socket is bound.
  const std::string listen = "listen on 127.0.0.1:" + std::to_string(port(letter));
  if (!waitForFiles(
          dir, [&] { return TempDir::readFile(log).find(listen, before) != std::string::npos; }, seconds(20)))
    throw std::runtime_error("binkd does not listen: " + TempDir::readFile(log));
}

void BinkdNetwork::killServer(char letter, int signal) {
  pid_t& pid = servers_[letter - 'A'];
  // A pid of 0 means not started or already stopped. It must not reach kill, where 0 stands for
  // the test's own process group.
  if (pid <= 0) return;
  ::kill(-pid, signal);  // the group: the server and its session children
  ::kill(pid, signal);
  // If the signal has not ended the server within ten seconds, waitFor kills it.
  waitFor(pid, seconds(10));
  pid = 0;
}

pid_t BinkdNetwork::startPoll(char member) {
  const fs::path dir = boards_.board(member).dir;
  return startProcessGroup({binkd(), "-p", "-P", addressOf(boards_.board('A')), (dir / "binkd.cfg").string()},
                    dir / "binkd.out");
}

int BinkdNetwork::poll(char member, seconds deadline) { return waitFor(startPoll(member), deadline); }

namespace {

// Waits until every process in `pids` has ended (pidfds readable) or the time is up;
// true when they all ended.
bool waitEnded(const std::vector<pid_t>& pids, steady_clock::time_point until) {
  std::vector<pollfd> fds;
  for (const pid_t pid : pids) {
    // A pidfd becomes readable when its process ends, and it also works for processes that are not
    // children of the test, such as binkd's sessions, which waitpid cannot wait for.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});  // else it is gone already
  }
  size_t ended = 0;
  while (ended < fds.size()) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    if (left <= 0) break;
    // The remaining time was cut to whole milliseconds; the extra one rounds it up.
    const int r = ::poll(fds.data(), fds.size(), static_cast<int>(left) + 1);
    if (r < 0 && errno != EINTR) break;
    // Counted afresh each round, since the pidfd of an ended process stays readable and is
    // reported again.
    ended = 0;
    for (const pollfd& p : fds) ended += (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
  for (const pollfd& p : fds) ::close(p.fd);
  return ended == fds.size();
}

// The processes of a process group that have not ended yet (zombies have).
std::vector<pid_t> liveMembers(pid_t group) {
  std::vector<pid_t> members;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    // Only the entries named by digits alone are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = TempDir::readFile(e.path() / "stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    // Reads state, parent and group from behind the name: " S 1 4321" gives S, 1 and 4321. A
    // process that vanished during the scan yields no match and is skipped.
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z') members.push_back(std::stoi(name));
  }
  return members;
}

}  // namespace

// A binkd killed by a signal leaves its session children (same process group) to end on
// their own, each holding a busy flag until it has: the wait covers the whole group, so
// that what the test does next never meets a flag of a process that is still dying.
int BinkdNetwork::waitFor(pid_t pid, milliseconds deadline) {
  // One deadline covers both the leader and the rest of its group.
  const auto until = steady_clock::now() + deadline;
  if (!waitEnded({pid}, until)) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!waitEnded(liveMembers(pid), until)) {
    ::kill(-pid, SIGKILL);
    // The first deadline may have passed by now, so the killed members get a fresh 30 seconds to
    // disappear.
    waitEnded(liveMembers(pid), steady_clock::now() + seconds(30));
  }
  // A leader that a signal ended has no exit status and gives -1, whether the test or the deadline
  // killed it.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// The command goes through a shell, which splits args at blanks and joins the errors to the
// output.
int BinkdNetwork::grapplon(const std::string& args, std::string* output) {
  const std::string command = std::string(GRAPPLON_BINARY) + " " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  // Reads to the end before pclose, so the program cannot block on a full pipe.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BinkdNetwork::clearStaleBusyFlags(char letter) const {
  int removed = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(boards_.board(letter).dir / "outbound", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (ext != ".bsy" && ext != ".csy") continue;
    const auto text = platform::readWholeFile(it->path());
    // The flag holds the pid of its owner. A file that cannot be read or does not start with a
    // number gives 0 and is removed as stale.
    const int pid = text ? std::atoi(text->c_str()) : 0;
    if (pid > 0 && alive(pid)) continue;  // a live binkd's
    fs::remove(it->path());
    ++removed;
  }
  return removed;
}

// Watches only the entries directly in dir, not those in its subdirectories, and asks ready at
// least once even with no time left.
bool waitForFiles(const fs::path& dir, const std::function<bool()>& ready, milliseconds deadline) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE);
  const auto until = steady_clock::now() + deadline;
  // Asked only after the watch is set, so a change between this check and the poll below still
  // wakes it.
  bool ok = ready();
  while (!ok) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) > 0) {
      char buf[4096];
      // Empties the queue so that a burst of events costs one check. The descriptor does not
      // block, so the read fails once nothing is left.
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    }
    // Runs after a timeout too, which gives the condition one last look.
    ok = ready();
  }
  ::close(fd);
  return ok;
}

}  // namespace grapplon::testing
