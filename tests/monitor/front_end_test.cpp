// The door's side of the monitor socket in one process: a real socket in a temporary
// game directory, a console with the monitor as its front end, and the test as the
// sysop's monitor on the other end. The door's side is driven by calling present() and
// collectKeys() as the door's input loop does; every read here takes what is already
// in the socket, so nothing waits.
#include "monitor/front_end.h"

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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "monitor/socket.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using platform::LocalConsole;
using monitor::MonitorFrontEnd;


bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// The sysop's end of one connection.
class MonitorEnd {
 public:
  MonitorEnd(const fs::path& socket, char first) : fd_(monitor::connectMonitorSocket(socket)) {
    if (fd_ >= 0 && first != 0) ::send(fd_, &first, 1, MSG_NOSIGNAL);
  }
  ~MonitorEnd() { close(); }
  bool connected() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // Takes what the door has sent so far and returns the messages it completes.
  std::vector<monitor::MessageReader::Message> take() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        raw_.append(buf, static_cast<size_t>(n));
        reader_.feed(std::string_view(buf, static_cast<size_t>(n)));
        continue;
      }
      if (n == 0) closed_ = true;
      break;
    }
    std::vector<monitor::MessageReader::Message> out;
    while (auto m = reader_.next()) out.push_back(std::move(*m));
    return out;
  }
  bool closedByDoor() const { return closed_; }
  const std::string& raw() const { return raw_; }

 private:
  int fd_;
  monitor::MessageReader reader_;
  std::string raw_;
  bool closed_ = false;
};

class MonitorFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override { attach(); }

  void attach() {
    std::string why;
    auto front = MonitorFrontEnd::listen(
        socket, [this] { return status; }, why);
    ASSERT_TRUE(front) << why;
    monitorFront = front.get();
    console.setFrontEnd(std::move(front));
  }
  // What the door's input loop does before and after each wait.
  std::deque<platform::Key> doorPass() {
    console.present();
    std::deque<platform::Key> keys;
    console.frontEnd().collectKeys(keys);
    return keys;
  }

  TempDir dir;
  fs::path socket = dir / "node7.sock";
  monitor::NodeStatus status{7, "Joe Caller", 42};
  LocalConsole console;
  MonitorFrontEnd* monitorFront = nullptr;
};

TEST_F(MonitorFrontEndTest, TheSocketIsTheDoorUsersAloneAndGoesWithTheFrontEnd) {
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  console.setFrontEnd(nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(MonitorFrontEndTest, AWatcherGetsTheWholeScreenAtOnceAndThenEveryChange) {
  console.write("Hello, sysop");
  console.screen().putAt(24, 1, "1 (38400) Joe Caller", 0x70);
  MonitorEnd sysop(socket, monitor::kWatch);
  ASSERT_TRUE(readable(static_cast<int>(console.inputHandle()))) << "a new connection wakes the door";
  doorPass();

  auto first = sysop.take();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].type, monitor::kFrame);
  platform::TextScreen mirror;
  monitor::applyFrame(first[0].frame, mirror);
  EXPECT_EQ(mirror.words(), console.screen().words());
  EXPECT_EQ(mirror.cursorCol(), 13);
  EXPECT_EQ(mirror.bells(), 0u) << "bells rung before the monitor came are not rung again";

  doorPass();
  EXPECT_TRUE(sysop.take().empty()) << "an unchanged screen is not sent again";

  console.write("!");
  console.beep();
  doorPass();
  auto next = sysop.take();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].frame.bells, 1);
  monitor::applyFrame(next[0].frame, mirror);
  EXPECT_EQ(mirror.cell(1, 13).ch, '!');
  EXPECT_FALSE(readable(static_cast<int>(console.inputHandle()))) << "nothing left for the door's poll: it would block";
}

TEST_F(MonitorFrontEndTest, TheMonitorsKeysReachTheConsoleAsTheLocalKeyboardGivesThem) {
  MonitorEnd sysop(socket, monitor::kWatch);
  doorPass();
  sysop.send(std::string("x\0H", 3));  // x, then the Up arrow
  sysop.send(std::string("\0", 1));    // F10, in two pieces
  ASSERT_TRUE(readable(static_cast<int>(console.inputHandle()))) << "a key wakes the door";
  EXPECT_EQ(console.readKey(), platform::characterKey('x'));
  EXPECT_EQ(console.readKey(), platform::Key::up);
  EXPECT_EQ(console.readKey(), platform::Key::none);
  sysop.send("D");
  EXPECT_EQ(console.readKey(), platform::Key::f10);
  EXPECT_FALSE(readable(static_cast<int>(console.inputHandle())));
}

TEST_F(MonitorFrontEndTest, ASecondWatcherIsToldAndTheFirstWatchesOn) {
  MonitorEnd first(socket, monitor::kWatch);
  doorPass();
  ASSERT_EQ(first.take().size(), 1u);

  MonitorEnd second(socket, monitor::kWatch);
  doorPass();
  auto told = second.take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].type, monitor::kNotice);
  EXPECT_EQ(told[0].text, "Node 7 is already being watched.");
  EXPECT_TRUE(second.closedByDoor());

  console.write("still here");
  doorPass();
  EXPECT_EQ(first.take().size(), 1u);
  EXPECT_FALSE(first.closedByDoor());
  EXPECT_TRUE(monitorFront->watched());
}

TEST_F(MonitorFrontEndTest, AListQueryIsAnsweredAndClosedWithoutDisturbingTheWatcher) {
  MonitorEnd watcher(socket, monitor::kWatch);
  doorPass();
  watcher.take();
  status.minutesLeft = 41;

  MonitorEnd query(socket, monitor::kList);
  doorPass();
  query.take();
  EXPECT_EQ(query.raw(), "7\t41\tJoe Caller\n");
  EXPECT_TRUE(query.closedByDoor());
  EXPECT_TRUE(monitorFront->watched());
  EXPECT_TRUE(watcher.take().empty());
  EXPECT_FALSE(watcher.closedByDoor());
}

TEST_F(MonitorFrontEndTest, AConnectionThatSaysNothingKnownIsClosed) {
  MonitorEnd odd(socket, 'Q');
  MonitorEnd silent(socket, 0);
  doorPass();
  odd.take();
  EXPECT_TRUE(odd.closedByDoor());
  EXPECT_TRUE(odd.raw().empty());
  silent.take();
  EXPECT_FALSE(silent.closedByDoor()) << "one that has not spoken yet may still do so";
  silent.close();
  doorPass();
  EXPECT_FALSE(readable(static_cast<int>(console.inputHandle()))) << "its hang-up was taken: the door's poll would block";
}

TEST_F(MonitorFrontEndTest, AMonitorThatGoesAwayIsDroppedAndTheNextMayWatch) {
  {
    MonitorEnd gone(socket, monitor::kWatch);
    doorPass();
  }
  doorPass();
  EXPECT_FALSE(monitorFront->watched());
  EXPECT_FALSE(readable(static_cast<int>(console.inputHandle()))) << "a hung-up monitor must not keep the door awake";
  EXPECT_FALSE(console.screenSeen()) << "nor wake it for what only a monitor would see";

  MonitorEnd next(socket, monitor::kWatch);
  doorPass();
  EXPECT_EQ(next.take().size(), 1u);
  EXPECT_TRUE(monitorFront->watched());
  EXPECT_TRUE(console.screenSeen());
}

TEST_F(MonitorFrontEndTest, AMonitorThatStopsReadingIsDroppedAndTheDoorNeverWaitsForIt) {
  MonitorEnd stuck(socket, monitor::kWatch);
  doorPass();
  ASSERT_TRUE(monitorFront->watched());
  const auto started = std::chrono::steady_clock::now();
  int frames = 0;
  while (monitorFront->watched() && frames < 2000) {
    console.write(std::to_string(frames++));
    doorPass();
  }
  EXPECT_FALSE(monitorFront->watched()) << "still watched after " << frames << " frames nobody read";
  EXPECT_GT(frames, 16) << "the socket and the backlog hold a good many frames first";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  stuck.take();
  EXPECT_TRUE(stuck.closedByDoor());
}

TEST_F(MonitorFrontEndTest, AtTheEndTheMonitorGetsTheLastScreenAndTheEnd) {
  MonitorEnd sysop(socket, monitor::kWatch);
  doorPass();
  sysop.take();
  console.write("Thank you for playing");  // written after the last present of the session
  console.setFrontEnd(nullptr);

  auto last = sysop.take();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].type, monitor::kFrame);
  platform::TextScreen mirror;
  monitor::applyFrame(last[0].frame, mirror);
  EXPECT_EQ(mirror.cell(1, 1).ch, 'T');
  EXPECT_EQ(last[1].type, monitor::kEnded);
  EXPECT_TRUE(sysop.closedByDoor());
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(MonitorFrontEndTest, AKilledDoorsSocketIsReplacedButNeitherALiveOneNorAnotherFile) {
  std::string why;
  EXPECT_FALSE(MonitorFrontEnd::listen(socket, {}, why)) << "node 7 is taken by a live door";
  EXPECT_NE(why.find("in use"), std::string::npos) << why;
  EXPECT_TRUE(fs::exists(socket));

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
  const int fd = monitor::connectMonitorSocket(socket);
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
  EXPECT_EQ(runAsNobody(socket, console), 2) << "mode 0600 keeps him from connecting";
  // Even with the file opened to everyone, the door looks at who is on the other end.
  ::chmod(socket.c_str(), 0666);
  EXPECT_EQ(runAsNobody(socket, console), 0) << "refused without a word";
  MonitorEnd sysop(socket, monitor::kList);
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
  if (child == 0) ::_exit(acceptWithNoDescriptorsLeft(socket, console));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Here, with descriptors to spare, the next monitor is taken as usual.
  MonitorEnd sysop(socket, monitor::kWatch);
  doorPass();
  EXPECT_EQ(sysop.take().size(), 1u);
}

}  // namespace
}  // namespace grapplon::testing
