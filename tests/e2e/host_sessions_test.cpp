// Every host as the sysop sets it up from `grapplon --setup HOST`: the built door's own
// --setup writes the game directory, the host starts the door with the command line
// --setup gave (its macros filled in as the host fills them, in the directory the host
// starts it in), with a drop file as that host writes it, and the caller gets the game.
// No BBS runs: a pseudo-terminal, a socket pair or a loopback listener stands in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "door/host_setup.h"
#include "door_process.h"
#include "platform/files.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;
using door::Host;

const std::string kCursorQuery = "\x1b[6n";
const std::string kCursorReport = "\x1b[24;80R";

class HostSessions : public ::testing::Test {
 protected:
  // Runs the built door's `--setup HOST game` from the root, as the sysop does, and
  // returns the set-up it printed (the same as hostSetup's).
  door::HostSetup setUp(Host host) {
    DoorProcess setup({.args = {"--setup", door::hostName(host), game.string()}, .dir = root.path()});
    CallerEnd out(setup.terminal());
    // Read as it comes, so that it never waits on a full terminal.
    for (int i = 0; i < 300 && !setup.waitExit(0) && !out.peerClosed(); ++i) out.drain(0.05);
    EXPECT_EQ(setup.waitExit(15), 0);
    out.drain(0.1);
    std::string printed = out.all();
    std::erase(printed, '\r');  // the pseudo-terminal's own CR before each LF
    const door::HostSetup expected = door::hostSetup(host, game, GRAPPLON_BINARY);
    EXPECT_NE(printed.find(expected.instructions), std::string::npos) << printed;
    for (const door::SetupFile& f : expected.files) EXPECT_EQ(root.read("game/" + f.name), f.content) << f.name;
    return expected;
  }

  // The words of a command line with the host's macros filled in.
  static std::vector<std::string> filledIn(std::vector<std::string> args,
                                           const std::vector<std::pair<std::string, std::string>>& macros) {
    for (std::string& a : args)
      for (const auto& [macro, value] : macros)
        for (size_t at = a.find(macro); at != std::string::npos; at = a.find(macro, at + value.size()))
          a.replace(at, macro.size(), value);
    return args;
  }

  // Line 1 of a configuration --setup wrote, with the host's folder where the sysop has it.
  void moveHostFolder(const std::string& config, const std::string& from, const fs::path& to) {
    std::string text = root.read("game/" + config);
    ASSERT_EQ(text.rfind(from, 0), 0u) << text;
    root.write("game/" + config, to.string() + text.substr(from.size()));
  }

  void writeDropFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    platform::replaceFileAtomically(path, content);
  }

  // What `--monitor /GAMEDIR:game` lists.
  std::string nodeList() {
    DoorProcess list({.args = {"--monitor", "/GAMEDIR:" + game.string()}, .dir = root.path()});
    CallerEnd out(list.terminal());
    out.waitFor([](const std::string& all) { return all.find("left)") != std::string::npos; }, 30);
    list.waitExit(30);
    return out.all();
  }

  TempDir root;
  fs::path game = root / "game";
};

// WWIV's "DOOR32 (Socket)": the chain starts in WWIV's own folder, the door32.sys WWIV
// wrote (byte for byte: comm type 0, its socket as descriptor 4, the seconds left on line
// 9) in <wwiv>/e/1/temp/, and the caller's socket handed on as descriptor 4. The door's
// standard input/output is wwivd's terminal, which gets nothing.
TEST_F(HostSessions, WwivDoor32Socket) {
  const door::HostSetup setup = setUp(Host::wwiv);
  const fs::path wwiv = root / "wwiv";
  const fs::path door32 = wwiv / "e" / "1" / "temp" / "door32.sys";
  writeDropFile(door32, *platform::readWholeFile(fixture("hostfiles/wwiv/door32.sys")));
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);

  DoorProcess door({.args = filledIn(setup.commandLines[0].args, {{"%E", door32.string()}}),
                    .dir = wwiv,
                    .env = {{"TERM", "xterm"}},
                    .handOver = {{sv[1], 4}}});
  ::close(sv[1]);
  CallerEnd wwivd(door.terminal());
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  const std::string listed = nodeList();
  EXPECT_TRUE(std::regex_search(listed, std::regex("Node 1  Jane Doe  \\([78] minutes left\\)")))
      << "WWIV's 480 seconds are 8 minutes: " << visible(listed);

  ::close(sv[0]);  // the caller hangs up
  EXPECT_EQ(door.waitExit(5), 0);
  wwivd.drain(0.1);
  EXPECT_EQ(visible(wwivd.all()), "") << "nothing on wwivd's terminal";
  EXPECT_TRUE(fs::exists(game / "node1.lock")) << "the node is the game directory's";
  EXPECT_FALSE(fs::exists(game / "GTHOLD.ERR"));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(wwiv))
    if (e.is_regular_file()) left.push_back(e.path().lexically_relative(wwiv).string());
  EXPECT_EQ(left, std::vector<std::string>{"e/1/temp/door32.sys"}) << "nothing written where WWIV started it";
  EXPECT_EQ(*platform::readWholeFile(door32), *platform::readWholeFile(fixture("hostfiles/wwiv/door32.sys")));
}

// Synchronet's Standard I/O: started in the Start-up Directory (the game directory) with
// the node's DOOR.SYS in /sbbs/node1/ (here under the test's root), the caller on the
// door's pseudo-terminal; the drop file written back at the hang-up.
TEST_F(HostSessions, SynchronetStandardIo) {
  const door::HostSetup setup = setUp(Host::synchronet);
  const fs::path sbbs = root / "sbbs";
  moveHostFolder("door.cfg", "/sbbs", sbbs);
  DoorSysFields jane;
  jane.userName = "Jane Doe";
  writeDropFile(sbbs / "node1" / "DOOR.SYS", doorSysText(jane));

  DoorProcess door({.args = filledIn(setup.commandLines[0].args, {{"%#", "1"}}), .dir = game});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  door.signal(SIGHUP);  // the caller hangs up
  EXPECT_EQ(door.waitExit(5), 0);
  const auto lines = platform::splitLines(*platform::readWholeFile(sbbs / "node1" / "DOOR.SYS"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[9], "Jane Doe");
  EXPECT_FALSE(fs::exists(game / "GTHOLD.ERR"));
}

// Synchronet's Socket: DOOR32.SYS names its relay's socket and Synchronet on line 4, so
// the door leaves telnet alone: the art's byte 255 goes out once.
TEST_F(HostSessions, SynchronetSocket) {
  const door::HostSetup setup = setUp(Host::synchronet);
  const fs::path sbbs = root / "sbbs";
  moveHostFolder("door32.cfg", "/sbbs", sbbs);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  writeDropFile(sbbs / "node1" / "DOOR32.SYS",
                "2\r\n" + std::to_string(sv[1]) +
                    "\r\n38400\r\nSynchronet BBS for Linux  Version 3.19\r\n1\r\nJane Doe\r\nJane\r\n10\r\n60\r\n1\r\n1\r\n");
  root.write("game/open.ans", std::string("\x1b[2J\x1b[CGrapplon\xff") + "Arena\r\n");

  DoorProcess door({.args = filledIn(setup.commandLines[1].args, {{"%#", "1"}}),
                    .dir = game,
                    .stdioOnPty = false,
                    .inherit = {sv[1]}});
  CallerEnd caller(sv[0]);
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  EXPECT_NE(caller.all().find("Grapplon\xff"
                              "Arena"),
            std::string::npos);
  EXPECT_EQ(caller.all().find("\xff\xff"), std::string::npos);
  ::close(sv[0]);
  EXPECT_EQ(door.waitExit(5), 0);
  EXPECT_FALSE(fs::exists(game / "GTHOLD.ERR"));
  ::close(sv[1]);
}

// ENiGMA's io: socket: the door started as the menu block says (its cwd, its args with
// {dropFilePath} and {srvPort} filled in), a listener on 127.0.0.1 standing in for
// ENiGMA, and the DOOR.SYS ENiGMA writes ("COM1:" all the same) in its drop folder.
TEST_F(HostSessions, EnigmaSocket) {
  const door::HostSetup setup = setUp(Host::enigma);
  const fs::path dropFile = root / "enigma" / "drop" / "node1" / "DOOR.SYS";
  writeDropFile(dropFile, doorSysText());
  root.write("game/open.ans", std::string("\x1b[2J\x1b[CGrapplon\xff") + "Arena\r\n");
  sockaddr_in a{};
  const int listener = loopbackListener(1, a);
  ASSERT_GE(listener, 0);
  const int port = ntohs(a.sin_port);

  DoorProcess door({.args = filledIn(setup.commandLines[0].args,
                                     {{"{dropFilePath}", dropFile.string()}, {"{srvPort}", std::to_string(port)}}),
                    .dir = game});
  const int conn = acceptWithin(listener, 10);
  ASSERT_GE(conn, 0) << "the door never connected";
  CallerEnd caller(conn);
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  EXPECT_NE(caller.all().find("Grapplon\xff"
                              "Arena"),
            std::string::npos);
  EXPECT_EQ(caller.all().find("\xff\xff"), std::string::npos) << "ENiGMA does the telnet work";
  ::close(conn);  // the caller hangs up
  EXPECT_EQ(door.waitExit(5), 0);
  EXPECT_EQ(platform::splitLines(*platform::readWholeFile(dropFile)).size(), 52u);
  EXPECT_FALSE(fs::exists(game / "GTHOLD.ERR"));
  ::close(listener);
}

// Mystic's DD: DOOR32.SYS with comm type 2 and handle 0 (the caller on standard I/O) in
// the node's temp folder, the door started anywhere with /GAMEDIR.
TEST_F(HostSessions, MysticStandardIo) {
  const door::HostSetup setup = setUp(Host::mystic);
  const fs::path mystic = root / "mystic";
  moveHostFolder("door32.cfg", "/mystic", mystic);
  writeDropFile(mystic / "temp1" / "DOOR32.SYS",
                "2\r\n0\r\n38400\r\nMystic BBS\r\n1\r\nJane Doe\r\nJane\r\n10\r\n60\r\n1\r\n1\r\n");

  DoorProcess door({.args = filledIn(setup.commandLines[0].args, {{"%N", "1"}}), .dir = mystic});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  door.signal(SIGHUP);
  EXPECT_EQ(door.waitExit(5), 0);
  EXPECT_TRUE(fs::exists(game / "node1.lock"));
  EXPECT_FALSE(fs::exists(game / "GTHOLD.ERR"));
}

// The generic host: the sample door.cfg, its line 1 made the BBS's, and the command line
// --setup prints, with the BBS's node number.
TEST_F(HostSessions, GenericStandardIo) {
  const door::HostSetup setup = setUp(Host::generic);
  const fs::path bbs = root / "bbs";
  moveHostFolder("door.cfg", "/sbbs", bbs);
  writeDropFile(bbs / "node2" / "DOOR.SYS", doorSysText());

  DoorProcess door(
      {.args = filledIn(setup.commandLines[0].args, {{"<the BBS's node-number macro>", "2"}}), .dir = game});
  CallerEnd caller(door.terminal());
  caller.answer(kCursorQuery, kCursorReport);
  ASSERT_TRUE(caller.expect("to Continue", 15)) << visible(caller.all());
  door.signal(SIGHUP);
  EXPECT_EQ(door.waitExit(5), 0);
  EXPECT_EQ(platform::splitLines(*platform::readWholeFile(bbs / "node2" / "DOOR.SYS")).size(), 52u);
}

}  // namespace
}  // namespace grapplon::testing
