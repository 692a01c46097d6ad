// The monitor's side of the node sockets on POSIX: stale and foreign socket files passed
// over, and a socket another user planted in the game directory never talked to. Each
// door is a child process serving a monitor front end, as a waiting door would.
#include "monitor/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "monitor/front_end.h"
#include "platform/local_channel.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using monitor::NodeStatus;

// A server in a child process, as user `uid` (-1: ours): `serve` reports whether it is
// listening through `ready` and then serves until the child is killed at the end.
class ChildServer {
 public:
  template <typename Serve>
  ChildServer(int uid, Serve serve) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
        ::_exit(3);
      serve(ready[1]);
      ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    listening_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;
  ~ChildServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

// A door waiting at a question on `node`, in a child process, as user `uid` (-1: ours);
// with `openToAll` its socket file is opened to every user. Killed at the end.
class ChildDoor : public ChildServer {
 public:
  ChildDoor(const fs::path& dir, NodeStatus status, int uid = -1, bool openToAll = false)
      : ChildServer(uid, [&](int ready) {
          platform::LocalConsole console(
              monitor::makeMonitorFrontEnd(dir, status.node, [status] { return status; }));
          const fs::path socket = platform::localChannelPath(dir, status.node);
          if (openToAll) ::chmod(socket.c_str(), 0666);
          const char ok = fs::is_socket(socket) ? 'y' : 'n';
          (void)!::write(ready, &ok, 1);
          for (;;) {
            pollfd p{static_cast<int>(console.inputHandle()), POLLIN, 0};
            ::poll(&p, 1, -1);
            console.present();
          }
        }) {}
};

void leaveStaleSocket(const fs::path& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(s);
}

TEST(MonitorNodeList, OnlyTheNodesThatAnswerAreListed) {
  TempDir dir;
  ChildDoor three(dir.path(), {3, "Joe Caller", 12});
  ChildDoor one(dir.path(), {1, "Ann Other", 30});
  ASSERT_TRUE(three.listening() && one.listening());
  leaveStaleSocket(dir / "node5.sock");          // a killed door's
  std::ofstream(dir / "node6.sock") << "notes";  // not a socket at all
  leaveStaleSocket(dir / "other.sock");          // not a node's name

  EXPECT_EQ(monitor::runningNodes(dir.path()),
            (std::vector<NodeStatus>{{1, "Ann Other", 30}, {3, "Joe Caller", 12}}));
}

// Runs `body` in a child as user `uid`; its exit code.
template <typename Body>
int asUser(int uid, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket another user put where node 2's would be, answering anyone as a door would:
// who is on the node, or a screen to watch. Killed at the end.
class PlantedSocket : public ChildServer {
 public:
  PlantedSocket(const fs::path& path, int uid)
      : ChildServer(uid, [&](int ready) {
          const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
          sockaddr_un a{};
          a.sun_family = AF_UNIX;
          std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
          const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                          ::chmod(path.c_str(), 0666) == 0 && ::listen(s, 4) == 0;
          (void)!::write(ready, ok ? "y" : "n", 1);
          for (;;) {
            const int c = ::accept(s, nullptr, nullptr);
            char what = 0;
            if (::read(c, &what, 1) == 1) {
              const std::string reply = what == monitor::kList
                                            ? monitor::encodeStatus({2, "Fake Door", 99})
                                            : monitor::encodeFrame(platform::TextScreen{}, 0);
              (void)!::write(c, reply.data(), reply.size());
            }
            ::close(c);
          }
        }) {}
};

TEST(MonitorNodeList, ASocketOfAnotherUsersIsNotTalkedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run two other users";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // a game directory everybody may write to
  constexpr int kPlanter = 65533, kSysop = 65534;
  PlantedSocket planted(dir / "node2.sock", kPlanter);
  ASSERT_TRUE(planted.listening());
  const auto path = dir.path();
  EXPECT_EQ(asUser(kSysop, [&] { return static_cast<int>(monitor::runningNodes(path).size()); }), 0)
      << "it is not listed";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  EXPECT_EQ(asUser(kSysop, [&] { return monitor::monitorCommand({"2"}, path, -1, out[1]); }), 1);
  ::close(out[1]);
  char buf[256];
  const ssize_t n = ::read(out[0], buf, sizeof buf);
  ::close(out[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            (dir / "node2.sock").string() + " belongs to another user; not attached.\n");
  EXPECT_EQ(asUser(kPlanter, [&] { return static_cast<int>(monitor::runningNodes(path).size()); }), 1)
      << "its own user is answered";
}

// The output of a monitor command run here, as root.
std::string monitorSays(const std::vector<std::string>& args, const fs::path& dir) {
  int out[2];
  if (::pipe(out) != 0) return "";
  monitor::monitorCommand(args, dir, -1, out[1]);
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  return text;
}

// Root's monitor trusts root's doors and those of the game directory's owner, and no
// other user's socket, whatever its mode.
TEST(MonitorNodeList, RootTrustsOnlyTheGameDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDir dir;
  constexpr int kPlanter = 65533, kBbs = 65532;
  ASSERT_EQ(::chown(dir.path().c_str(), kBbs, kBbs), 0);
  ::chmod(dir.path().c_str(), 0777);
  PlantedSocket planted(dir / "node2.sock", kPlanter);
  ChildDoor bbsDoor(dir.path(), {1, "Joe Caller", 42}, kBbs, true);
  ChildDoor rootDoor(dir.path(), {3, "Ann Other", 7});
  ASSERT_TRUE(planted.listening() && bbsDoor.listening() && rootDoor.listening());
  EXPECT_EQ(monitorSays({}, dir.path()),
            "node2.sock belongs to another user; not asked.\n"
            "Node 1  Joe Caller  (42 minutes left)\n"
            "Node 3  Ann Other  (7 minutes left)\n");
  EXPECT_EQ(monitorSays({"2"}, dir.path()), (dir / "node2.sock").string() + " belongs to another user; not attached.\n");
  EXPECT_EQ(monitorSays({(dir / "node2.sock").string()}, dir.path()),
            (dir / "node2.sock").string() + " belongs to another user; not attached.\n");
}

}  // namespace
}  // namespace grapplon::testing
