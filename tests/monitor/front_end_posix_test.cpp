// The door's side of a node's channel on POSIX: the socket file's mode and its end, a
// killed door's socket replaced, another user kept out, and a connection that cannot be
// taken for want of descriptors.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "monitor_fixture.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using platform::LocalConsole;
using monitor::MonitorFrontEnd;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// A connection to the socket file at `path`, or -1.
int connectTo(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

TEST_F(MonitorFrontEndTest, TheSocketIsTheDoorUsersAloneAndGoesWithTheFrontEnd) {
  struct stat st {};
  ASSERT_EQ(::lstat(channel.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  console.setFrontEnd(nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(channel)));
}

TEST_F(MonitorFrontEndTest, AKilledDoorsSocketIsReplacedButNeitherALiveOneNorAnotherFile) {
  std::string why;
  EXPECT_FALSE(MonitorFrontEnd::listen(channel, {}, why)) << "node 7 is taken by a live door";
  EXPECT_NE(why.find("in use"), std::string::npos) << why;
  EXPECT_TRUE(fs::exists(channel));

  // A socket file left by a door that was killed: bound, and nobody listening.
  const fs::path stale = dir / "node8.sock";
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", stale.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  auto replaced = MonitorFrontEnd::listen(stale, {}, why);
  ASSERT_TRUE(replaced) << why;
  MonitorEnd sysop(stale, monitor::kWatch);
  EXPECT_TRUE(sysop.connected());

  const fs::path notASocket = dir / "node9.sock";
  std::ofstream(notASocket) << "the sysop's notes";
  EXPECT_FALSE(MonitorFrontEnd::listen(notASocket, {}, why));
  EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
  std::ifstream in(notASocket);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "the sysop's notes");
}

// Run as another user, the child connects and asks who is on the node. Exit 0: refused
// without a word; 1: answered; 2: the socket file let it not even connect; 3: set-up.
int connectAsNobody(const fs::path& socket) {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  const int fd = connectTo(socket);
  if (fd < 0) return 2;
  const char list = monitor::kList;
  ::send(fd, &list, 1, MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1) return 3;
  char buf[64];
  return ::recv(fd, buf, sizeof buf, 0) > 0 ? 1 : 0;
}

// The child's exit code, the door's side serviced meanwhile as its input loop would:
// each wait is for the door's descriptor or the child's end.
int runAsNobody(const fs::path& socket, LocalConsole& console) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(connectAsNobody(socket));
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    pollfd p[2] = {{static_cast<int>(console.inputHandle()), POLLIN, 0}, {pidfd, POLLIN, 0}};
    ::poll(p, 2, 10000);
    console.present();
    if (::waitpid(child, &status, WNOHANG) == child) {
      ::close(pidfd);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ::close(pidfd);
  return -1;
}

TEST_F(MonitorFrontEndTest, AnotherUserCannotConnectNorIsAnsweredWhenTheFileWouldLetHim) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the other user's side";
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(runAsNobody(channel, console), 2) << "mode 0600 keeps him from connecting";
  // Even with the file opened to everyone, the door looks at who is on the other end.
  ::chmod(channel.c_str(), 0666);
  EXPECT_EQ(runAsNobody(channel, console), 0) << "refused without a word";
  MonitorEnd sysop(channel, monitor::kList);
  doorPass();
  sysop.take();
  EXPECT_EQ(sysop.raw(), "7\t42\tJoe Caller\n") << "the door's own user is still answered";
}

// In a child: a monitor waits to be accepted while the door may open no descriptor more.
// Exit 0: the door's poll rests all the same; 1: it would wake at once, again and again.
int acceptWithNoDescriptorsLeft(const fs::path& socket, LocalConsole& console) {
  console.present();  // the sanitizers check the front end's type while they may still open files
  MonitorEnd waiting(socket, monitor::kWatch);
  const int next = ::dup(0);
  ::close(next);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(next);  // every descriptor below `next` is in use
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  console.present();
  return readable(static_cast<int>(console.inputHandle())) ? 1 : 0;
}

TEST_F(MonitorFrontEndTest, AConnectionThatCannotBeTakenDoesNotKeepTheDoorAwake) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(acceptWithNoDescriptorsLeft(channel, console));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Here, with descriptors to spare, the next monitor is taken as usual.
  MonitorEnd sysop(channel, monitor::kWatch);
  doorPass();
  EXPECT_EQ(sysop.take().size(), 1u);
}

}  // namespace
}  // namespace grapplon::testing
