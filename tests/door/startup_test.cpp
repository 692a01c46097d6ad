// Start-up as a BBS starts the door: the command line, the configuration file and its
// macros, the choice of drop-file reader, the local session, the caller's line and the
// ANSI check, and every way start-up refuses to go on.
#include "door/startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "door/caller_line.h"
#include "door/program_modes.h"
#include "door/input.h"
#include "door/session_end.h"
#include "door_fixture.h"
#include "session/caller_session.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"

namespace grapplon::testing {
namespace {

using Kind = platform::LineRequest::Kind;

// One row of the switch table: the text after the program name, then the four settings it must
// give.
struct CommandLineCase {
  const char* tail;
  const char* configFile;
  int irq;
  bool fossil, local;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesTheSwitches) {
  const auto& c = GetParam();
  platform::MapEnvironment env;
  env.set("IRQ", "7");
  const door::Switches d = door::parseCommandLine(c.tail, env);
  EXPECT_EQ(d.configFile, c.configFile);
  EXPECT_EQ(d.irqNumber, c.irq);
  EXPECT_EQ(d.fossilMode, c.fossil);
  EXPECT_EQ(d.localCommand, c.local);
}

// The first word is kept as the configuration file name whatever it says, so LOCAL alone gives
// both the name "LOCAL" and the local flag. Switches can be combined, as "/FD /5" shows, and
// blanks around words are dropped.
INSTANTIATE_TEST_SUITE_P(Door, CommandLine,
                         ::testing::Values(CommandLineCase{"DOOR.CFG /FD", "DOOR.CFG", 0, true, false},
                                           CommandLineCase{"door.cfg /fd", "door.cfg", 0, true, false},
                                           CommandLineCase{"DOOR.CFG /5", "DOOR.CFG", 5, false, false},
                                           CommandLineCase{"DOOR.CFG /11", "DOOR.CFG", 11, false, false},
                                           CommandLineCase{"DOOR.CFG /%IRQ%", "DOOR.CFG", 7, false, false},
                                           CommandLineCase{"DOOR.CFG /FD /5", "DOOR.CFG", 5, true, false},
                                           CommandLineCase{"LOCAL", "LOCAL", 0, false, true},
                                           CommandLineCase{"DOOR.CFG local", "DOOR.CFG", 0, false, true},
                                           // A path's own slashes are neither LOCAL nor an interrupt line.
                                           CommandLineCase{"/usr/local/bbs/door.cfg",
                                                           "/usr/local/bbs/door.cfg", 0, false, false},
                                           CommandLineCase{"/usr/local/5/door.cfg /STDIO",
                                                           "/usr/local/5/door.cfg", 0, false, false},
                                           CommandLineCase{"  door.cfg   /7  ", "door.cfg", 7, false, false},
                                           CommandLineCase{"", "", 0, false, false}));

TEST(CommandLineSwitches, AreWholeWordsInAnyCase) {
  platform::MapEnvironment env;
  door::Switches d = door::parseCommandLine("door.cfg /stdio /Telnet /UTF8 /shell /notelnet /console", env);
  EXPECT_TRUE(d.stdioMode && d.telnetServer && d.utf8 && d.shellAllowed && d.noTelnet && d.sysopConsole);
  d = door::parseCommandLine("door.cfg /STDIOX /SHELLS LOCALLY /CONSOLES", env);
  EXPECT_FALSE(d.stdioMode || d.shellAllowed || d.localCommand || d.sysopConsole);
  EXPECT_EQ(d.connectPort, -1);
}

TEST(CommandLineSwitches, NameTheConnectPortTheNodeTheDropFileAndTheGameDirectory) {
  struct Case {
    const char* tail;
    int port;
    const char* node;
    const char* dropFile;
    int irq;
    const char* gameDir = "";
  };
  for (const Case& c : {Case{"door.cfg /connect:2323 /node:7 /DropFile:/bbs/Node7/door.sys", 2323, "7",
                             "/bbs/Node7/door.sys", 0},
                        Case{"door.cfg /CONNECT:70000 /NODE:x", 0, "", "", 0},
                        Case{"door.cfg /CONNECT: /5", 0, "", "", 5},
                        // The paths keep their letter case.
                        Case{"door.cfg /gamedir:/srv/BBS/Grapplon /DROPFILE:e/1/temp/door32.sys", -1, "",
                             "e/1/temp/door32.sys", 0, "/srv/BBS/Grapplon"}}) {
    const door::Switches d = door::parseCommandLine(c.tail, platform::MapEnvironment{});
    EXPECT_EQ(d.connectPort, c.port) << c.tail;
    EXPECT_EQ(d.nodeArgument, c.node) << c.tail;
    EXPECT_EQ(d.dropFileArgument, c.dropFile) << c.tail;
    EXPECT_EQ(d.irqNumber, c.irq) << c.tail;
    EXPECT_EQ(d.gameDirectory, c.gameDir) << c.tail;
  }
}


// A host that starts its doors in a directory of its own (WWIV: its root, or the node's
// temp folder) names the game directory with /GAMEDIR: the configuration and the paths in
// it are found from the game directory, a drop file on the command line from where the
// door was started, and the game's files are the game directory's.
TEST_F(StartUp, GameDirIsWhereTheConfigurationAndTheGamesFilesAreFound) {
  std::filesystem::create_directories(s.dir / "doors/grapplon");
  std::filesystem::create_directories(s.dir / "e/1/temp");
  DoorSysFields inConfiguration, onCommandLine;
  inConfiguration.userName = "Named By Line One";
  onCommandLine.userName = "Named On The Command Line";
  s.dir.write("doors/grapplon/door.cfg", doorConfig("node1\\DOOR.SYS"));
  std::filesystem::create_directories(s.dir / "doors/grapplon/node1");
  s.dir.write("doors/grapplon/node1/door.sys", doorSysText(inConfiguration));
  s.dir.write("e/1/temp/door.sys", doorSysText(onCommandLine));
  s.dir.write("door.cfg", doorConfig("nowhere/DOOR.SYS"));  // the start directory's: not read

  start("door.cfg /GAMEDIR:doors/grapplon");
  EXPECT_EQ(s.ctx.gameDir, s.dir / "doors/grapplon");
  EXPECT_EQ(s.ctx.session.UserName, "Named By Line One");
  EXPECT_TRUE(std::filesystem::equivalent(s.ctx.session.DropFilePath, s.dir / "doors/grapplon/node1/door.sys"))
      << s.ctx.session.DropFilePath;
  EXPECT_TRUE(std::filesystem::exists(s.dir / "doors/grapplon/node1.lock")) << "the node is the game directory's";
  EXPECT_FALSE(std::filesystem::exists(s.dir / "node1.lock"));

  TestSession t;
  std::optional<platform::LineRequest> req;
  useFakeLine(t, req);
  std::filesystem::create_directories(t.dir / "game");
  t.dir.write("game/door.cfg", doorConfig("unused"));
  std::filesystem::create_directories(t.dir / "e/1/temp");
  t.dir.write("e/1/temp/door.sys", doorSysText(onCommandLine));
  t.ctx.switches = door::parseCommandLine("door.cfg /GAMEDIR:" + (t.dir / "game").string() +
                                              " /DROPFILE:e/1/temp/door.sys", t.env);
  door::doorStartUp(t.ctx);
  EXPECT_EQ(t.ctx.session.UserName, "Named On The Command Line");
  EXPECT_TRUE(std::filesystem::equivalent(t.ctx.session.DropFilePath, t.dir / "e/1/temp/door.sys"))
      << t.ctx.session.DropFilePath;
}

TEST_F(StartUp, AGameDirThatIsNotThereIsPathNotFound) {
  writeConfig((s.dir / "DOOR.SYS").string());
  s.dir.write("DOOR.SYS", doorSysText());
  EXPECT_EQ(sessionEndOf([&] { start("door.cfg /GAMEDIR:missing"); }), 0);
  EXPECT_FALSE(request.has_value()) << "no line is opened";
  EXPECT_NE(errorLog().find("ERROR #  76  in Line 0 "), std::string::npos) << errorLog();
  // The screen's row holds what fits of it (a long temporary folder is cut at 80 columns).
  std::string shown = ("the game directory " + (s.dir / "missing").string() + " is not there").substr(0, 80);
  while (shown.back() == ' ') shown.pop_back();
  EXPECT_EQ(s.screenText(22), shown);
}

TEST_F(StartUp, LocalAloneOrAfterAFileNameIsTheSysopWithoutAnyFile) {
  for (const char* tail : {"LOCAL", "missing.cfg LOCAL"}) {
    TestSession t;
    std::optional<platform::LineRequest> req;
    useFakeLine(t, req);
    t.clock.set(10, 5, 0);
    t.ctx.switches = door::parseCommandLine(tail, t.env);
    door::doorStartUp(t.ctx);
    const auto& ses = t.ctx.session;
    EXPECT_EQ(ses.UserName, "SysOp");
    EXPECT_EQ(ses.FirstName, "SysOp");
    EXPECT_EQ(ses.MinutesLeft, 999);
    EXPECT_TRUE(ses.LocalMode && ses.LocalDisplay && ses.AnsiOn);
    EXPECT_EQ(ses.ConnectSpeed, "LOCAL");
    EXPECT_EQ(ses.LogonTime, "10:05");
    EXPECT_EQ(ses.LogonMinute, 605);
    EXPECT_EQ(ses.LastDateOn, "031596");
    EXPECT_EQ(t.ctx.configuration.BbsName, "Local");
    EXPECT_FALSE(req.has_value()) << "a local session opens no line";
    EXPECT_FALSE(t.ctx.carrierWatchArmed);
    // The status block is drawn at once.
    EXPECT_NE(t.screenText(24).find("SysOp"), std::string::npos);
  }
}

TEST_F(StartUp, ReadsTheConfigurationAndTheDoorSysItNames) {
  s.dir.write("DOOR.SYS", doorSysText());
  s.dir.write("door.cfg", "  " + (s.dir / "door.sys").string() + "  \r\n  My BBS  \r\n Sam \r\n Sysop \r\n");
  start("door.cfg");
  const auto& ses = s.ctx.session;
  EXPECT_EQ(ses.DropFileKind, session::kDoorSys);
  EXPECT_EQ(ses.UserName, "Joe Caller");
  EXPECT_EQ(ses.FirstName, "Joe");
  EXPECT_FALSE(ses.LocalMode);
  EXPECT_EQ(s.ctx.configuration.BbsName, "My BBS");
  EXPECT_EQ(s.ctx.configuration.SysopName, "Sam Sysop");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, Kind::serialDevice);
  EXPECT_EQ(request->device, platform::serialDeviceFor(1, platform::MapEnvironment{})) << "port 1's device";
  EXPECT_TRUE(s.ctx.lineReopenable) << "a serial device is closed and opened again in the idle refresh";
  EXPECT_TRUE(s.ctx.carrierWatchArmed);
  EXPECT_EQ(s.line.opens(), 2) << "opened again by start-up";
}

TEST_F(StartUp, MacrosInTheDropFilePathComeFromTheEnvironment) {
  // PCBOARD.SYS is chosen by its name: with no such file its reader's own report follows,
  // with the PCBoard location number.
  s.env.set("PCBDIR", (s.dir / "pcb").string());
  writeConfig("%PCBDIR%\\pcboard.sys");
  EXPECT_EQ(sessionEndOf([&] { start("door.cfg"); }), 0);
  // The macro is expanded and the file name put in capitals, but the directory keeps its case and
  // the backslash stays. Finding the real file behind such a path is left to resolveDosPath.
  EXPECT_EQ(s.ctx.session.DropFilePath, (s.dir / "pcb").string() + "\\PCBOARD.SYS");
  EXPECT_EQ(s.clock.delayedSeconds(), 4 + 2) << "the reader's own pause, then the report's";
  EXPECT_EQ(s.screenText(20).substr(19), "File not found  Aborting.......");
  // The location number tells the readers apart in the log: 50 here, and 30 when the DOOR.SYS step
  // fails in the next test.
  EXPECT_NE(errorLog().find("ERROR #  53  in Line 50 "), std::string::npos) << errorLog();
}

TEST_F(StartUp, UserinfoDatReadsTheDoorSysBesideItFirst) {
  writeConfig((s.dir / "userinfo.dat").string());
  // No DOOR.SYS: the DOOR.SYS step's own location number.
  EXPECT_EQ(sessionEndOf([&] { start("door.cfg"); }), 0);
  EXPECT_NE(errorLog().find("in Line 30 "), std::string::npos) << errorLog();
}

TEST_F(StartUp, UserinfoDatOverridesTheDoorSys) {
  s.dir.write("DOOR.SYS", doorSysText());
  std::string info = "Ann Other\r\n2400\r\n";
  for (int i = 3; i <= 19; ++i) info += (i == 6 ? "11:30" : i == 8 ? "45" : "0") + std::string("\r\n");
  s.dir.write("USERINFO.DAT", info);
  writeConfig((s.dir / "userinfo.dat").string());
  start("door.cfg");
  EXPECT_EQ(s.ctx.session.DropFileKind, session::kUserinfoDat);
  // Both files name a caller, and the one from USERINFO.DAT must win. This holds only if DOOR.SYS
  // is read first and then written over; in the other order its name would replace this one.
  EXPECT_EQ(s.ctx.session.UserName, "Ann Other");
  EXPECT_EQ(s.ctx.session.MinutesLeft, 45);
  EXPECT_EQ(s.ctx.session.PageLength, 23) << "taken from the DOOR.SYS";
}

TEST_F(StartUp, ADropFileThatSaysLocalGivesALocalSession) {
  DoorSysFields f;
  // Port 0 in the drop file is what makes the session local, although the command line has no
  // LOCAL.
  f.port = "COM0:";
  s.dir.write("DOOR.SYS", doorSysText(f));
  writeConfig((s.dir / "DOOR.SYS").string());
  start("door.cfg");
  EXPECT_EQ(s.ctx.session.ConnectSpeed, "LOCAL");
  EXPECT_TRUE(s.ctx.session.LocalMode);
  EXPECT_FALSE(request.has_value()) << "the port is never opened";
}

TEST_F(StartUp, WithStdioALocalDropFileStillPutsTheCallerOnStandardInput) {
  DoorSysFields f;
  f.port = "COM0:";
  s.dir.write("DOOR.SYS", doorSysText(f));
  writeConfig((s.dir / "DOOR.SYS").string());
  installKeyboard(s, /*interactive=*/true);
  start("door.cfg /STDIO");
  EXPECT_FALSE(s.ctx.session.LocalMode);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, Kind::stdio);
  EXPECT_FALSE(request->coding.telnet);
  EXPECT_FALSE(s.ctx.lineReopenable) << "standard input/output stays open through the idle refresh";
  EXPECT_FALSE(s.console.frontEnd().interactive())
      << "the terminal belongs to the caller: the console is headless";
}

TEST_F(StartUp, Door32CommTypeZeroIsTheCallerOnStandardInputOutput) {
  // The first line is the communication type and the second the handle. With type 0 the caller is
  // on standard input and output, so the session is not local and the carrier is watched as on any
  // other line.
  s.dir.write("door32.sys",
              "0\r\n0\r\n38400\r\nSome BBS\r\n1\r\nJoe Caller\r\nJoey\r\n10\r\n60\r\n1\r\n1\r\n");
  writeConfig((s.dir / "door32.sys").string());
  installKeyboard(s, /*interactive=*/true);
  start("door.cfg");
  EXPECT_EQ(s.ctx.session.DropFileKind, session::kDoor32Sys);
  EXPECT_FALSE(s.ctx.session.LocalMode);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, Kind::stdio);
  EXPECT_FALSE(s.console.frontEnd().interactive());
  EXPECT_TRUE(s.ctx.carrierWatchArmed);
}

// While the caller is on another line the door's own terminal is no sysop console
// unless the sysop asks for it: a caller whose BBS forgot /STDIO would otherwise get the
// status block and work the sysop keys from there.
TEST_F(StartUp, TheSysopConsoleIsOnTheDoorsTerminalOnlyWithConsoleAndNeverWithTheCallerThere) {
  struct Case {
    const char* tail;
    const char* port;
    bool interactive;
  };
  for (const Case& c : {Case{"door.cfg", "COM1:", false}, Case{"door.cfg /CONSOLE", "COM1:", true},
                        Case{"door.cfg /CONSOLE /STDIO", "COM1:", false}, Case{"door.cfg", "COM0:", true}}) {
    TestSession t;
    std::optional<platform::LineRequest> req;
    useFakeLine(t, req);
    DoorSysFields f;
    f.port = c.port;
    t.dir.write("DOOR.SYS", doorSysText(f));
    t.dir.write("door.cfg", doorConfig((t.dir / "DOOR.SYS").string()));
    installKeyboard(t, /*interactive=*/true);
    t.ctx.switches = door::parseCommandLine(c.tail, t.env);
    door::doorStartUp(t.ctx);
    EXPECT_EQ(t.console.frontEnd().interactive(), c.interactive) << c.tail << " " << c.port;
  }
}

// The configuration --setup writes serves every node: the BBS names the node on the
// command line, and each node reads its own drop file.
TEST_F(StartUp, OneConfigurationServesEveryNodeByTheNodeOnTheCommandLine) {
  std::ostringstream out;
  ASSERT_EQ(door::setupGameDirectory(s.dir.path(), out), 0) << out.str();
  std::string cfg = s.dir.read("door.cfg");
  ASSERT_EQ(cfg.rfind("/sbbs/", 0), 0u) << cfg;
  s.dir.write("door.cfg", s.dir.path().string() + cfg.substr(5));  // the sysop's own BBS directory
  for (int node : {1, 2}) {
    DoorSysFields f;
    f.userName = "Caller On Node " + std::to_string(node);
    std::filesystem::create_directories(s.dir / ("node" + std::to_string(node)));
    s.dir.write("node" + std::to_string(node) + "/DOOR.SYS", doorSysText(f));
  }
  for (int node : {2, 1}) {
    TestSession t;
    std::optional<platform::LineRequest> req;
    useFakeLine(t, req);
    t.ctx.switches = door::parseCommandLine((s.dir / "door.cfg").string() + " /NODE:" + std::to_string(node), t.env);
    door::doorStartUp(t.ctx);
    EXPECT_EQ(t.ctx.session.UserName, "Caller On Node " + std::to_string(node));
  }
  // Or the drop file itself on the command line, whatever line 1 says.
  TestSession t;
  std::optional<platform::LineRequest> req;
  useFakeLine(t, req);
  t.ctx.switches = door::parseCommandLine((s.dir / "door.cfg").string() + " /DROPFILE:" + (s.dir / "node2/door.sys").string(), t.env);
  door::doorStartUp(t.ctx);
  EXPECT_EQ(t.ctx.session.UserName, "Caller On Node 2");
}

// Synchronet relays the caller through its own socket and does the telnet work itself;
// other hosts hand over the caller's own connection, telnet and all.
TEST(SocketTelnet, IsFilteredUnlessTheHostRelaysOrTheSysopSaysOtherwise) {
  struct Case {
    const char* host;
    const char* tail;
    bool telnet;
  };
  for (const Case& c : {Case{"Synchronet BBS for Linux  Version 3.19", "d.cfg", false},
                        Case{"SYNCHRONET", "d.cfg", false},
                        Case{"Synchronet BBS for Linux  Version 3.19", "d.cfg /TELNET", true},
                        Case{"Mystic BBS", "d.cfg", true},
                        Case{"ENiGMA 1/2", "d.cfg", true},
                        Case{"WWIV", "d.cfg /NOTELNET", false},
                        Case{"", "d.cfg", true}}) {
    TestSession s;
    s.ctx.switches = door::parseCommandLine(c.tail, s.env);
    s.ctx.session.DropFileKind = session::kDoor32Sys;
    s.ctx.session.keptLines = {"2", "5", "38400", c.host, "1", "Joe", "Joe", "10", "60", "1", "1"};
    EXPECT_EQ(door::socketNeedsTelnet(s.ctx), c.telnet) << c.host << " " << c.tail;
  }
}

TEST_F(StartUp, GtuserBbsTakesPortAndNodeFromConfigurationLinesFiveAndSix) {
  s.dir.write("GTUSER.BBS", "A Joe Caller 1 38400 ANSI 03-14-96 60 90 10:00\r\n");
  s.dir.write("door.cfg", doorConfig((s.dir / "GTUSER.BBS").string()) + "3\r\n0\r\n");
  start("door.cfg");
  EXPECT_EQ(s.ctx.session.DropFileKind, session::kGtuserBbs);
  EXPECT_EQ(s.ctx.session.ComPort, 3);
  EXPECT_EQ(s.ctx.session.NodeNumber, 1) << "a node below 1 is raised to 1";
}

TEST_F(StartUp, NoConfigurationFileShowsTheBannerAndLogsNothing) {
  // An empty command line leaves no file name, and start-up ends the session itself. It does not
  // go through the error report, which explains the three-second pause and the empty log.
  EXPECT_EQ(sessionEndOf([&] { start(""); }), 0);
  EXPECT_EQ(s.screenText(20), std::string(19, ' ') + "No Configuration file has been specified!");
  // Either of two rows is accepted, because the shape of the letter may leave one of the cells
  // blank.
  EXPECT_EQ(s.console.screen().cell(8, 20).ch == '#' || s.console.screen().cell(9, 20).ch == '#', true)
      << "the large ERROR! banner";
  EXPECT_EQ(s.clock.delayedSeconds(), 3);
  EXPECT_EQ(errorLog(), "");
}

TEST_F(StartUp, AMissingOrShortConfigurationIsReportedAndLogged) {
  EXPECT_EQ(sessionEndOf([&] { start("nowhere.cfg"); }), 0);
  EXPECT_NE(errorLog().find("ERROR #  53 "), std::string::npos);
  EXPECT_EQ(s.screenText(20).substr(19), "File not found  Aborting.......");

  TestSession t;
  t.dir.write("short.cfg", "DOOR.SYS\r\nMy BBS\r\n");
  t.ctx.switches = door::parseCommandLine("short.cfg", t.env);
  EXPECT_EQ(sessionEndOf([&] {
              try {
                door::doorStartUp(t.ctx);
              } catch (const platform::DoorError& e) {
                door::reportException(t.ctx, e);
              }
            }),
            0);
  EXPECT_NE(t.dir.read("GTHOLD.ERR").find("ERROR #  62 "), std::string::npos);
}

TEST_F(StartUp, ADropFileOfNoKnownNameShowsTheThreeLines) {
  writeConfig("C:\\BBS\\CALLER.TXT");
  EXPECT_EQ(sessionEndOf([&] { start("door.cfg"); }), 0);
  std::string screen;
  // Joining the rows with line feeds lets one search check that the three lines stand on
  // consecutive rows and in this order.
  for (int r = 1; r <= 23; ++r) screen += s.screenText(r) + "\n";
  EXPECT_NE(screen.find("Configuration error!  You must specify the path to one of the following:\n"
                        "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\n"
                        "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(s.clock.delayedSeconds(), 3);
  EXPECT_EQ(errorLog(), "");
}

TEST_F(StartUp, FossilModeWithoutASignatureEndsTheSession) {
  struct DeadLine final : platform::Transport {
    bool open() override { return false; }
    void purge() override {}
    bool waiting() override { return false; }
    int read() override { return -1; }
    void send(std::string_view) override {}
    bool carrierLost() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
  };
  s.dir.write("GTUSER.BBS", "A Joe Caller 1 38400 ANSI 03-14-96 60 90 10:00\r\n");
  writeConfig((s.dir / "GTUSER.BBS").string());
  s.ctx.makeLine = [](const platform::LineRequest&) { return std::make_unique<DeadLine>(); };
  s.ctx.switches = door::parseCommandLine("door.cfg /FD", s.env);
  EXPECT_EQ(sessionEndOf([&] { door::doorStartUp(s.ctx); }), 0);
  EXPECT_NE(s.screenText(10).find("Fossil driver not initialized!"), std::string::npos) << s.screenText(10);
  EXPECT_EQ(s.clock.delayedSeconds(), 5);
  EXPECT_EQ(errorLog(), "");
}

TEST(DetectAnsi, ACursorPositionReportTurnsAnsiOnAsSoonAsItArrives) {
  TestSession s({.ansi = false});
  // The fake caller answers the cursor query with a position report, as an ANSI terminal does.
  s.line.answer("\x1b[6n", "\x1b[24;80R");
  door::detectAnsi(s.ctx);
  EXPECT_TRUE(s.ctx.session.AnsiOn);
  // Then scrolling is kept to the 24 rows the screens are laid out for.
  EXPECT_SENT(s.line.sent(), "\x1b[6n\x1b" "7\x1b[1;24r\x1b" "8");
  EXPECT_EQ(s.clock.steady(), 0) << "no waiting once the report is there";
  EXPECT_FALSE(s.line.waiting()) << "the rest of the report is purged";
}

// The outcome is the same as two tries of 2 seconds each: a report within a try counts,
// and one that comes late in the first try is still seen in the second.
TEST(DetectAnsi, EachTryWaitsTwoSecondsAtMost) {
  struct Case {
    double replyAfter;
    bool ansi;
    double endsAt;
    const char* sent;
  };
  // A reply at 1.5 seconds falls in the first try, so one query is sent. At 2.5 the first try has
  // run out at 2.0 and the second query is out, hence two. At 5.0 both tries are over by 4.0, ANSI
  // stays off and no scrolling region is set.
  for (const Case& c : {Case{1.5, true, 1.5, "\x1b[6n\x1b" "7\x1b[1;24r\x1b" "8"},
                        Case{2.5, true, 2.5, "\x1b[6n\x1b[6n\x1b" "7\x1b[1;24r\x1b" "8"},
                        Case{5.0, false, 4.0, "\x1b[6n\x1b[6n"}}) {
    TestSession s({.ansi = false});
    s.line.typeAfter(c.replyAfter, "\x1b[24;80R");
    door::detectAnsi(s.ctx);
    EXPECT_EQ(s.ctx.session.AnsiOn, c.ansi) << c.replyAfter;
    EXPECT_DOUBLE_EQ(s.clock.steady(), c.endsAt) << c.replyAfter;
    EXPECT_SENT(s.line.sent(), c.sent);
  }
}

// No answer proves nothing about the terminal, so the setting stands in both directions. A caller
// whose drop file says ANSI still gets the scrolling region, after two queries and 2 * 2 = 4
// seconds.
TEST(DetectAnsi, SilenceForTwoTriesKeepsTheDropFilesSetting) {
  for (bool fromDropFile : {false, true}) {
    TestSession s({.ansi = fromDropFile});
    door::detectAnsi(s.ctx);
    EXPECT_EQ(s.ctx.session.AnsiOn, fromDropFile);
    EXPECT_SENT(s.line.sent(), fromDropFile ? "\x1b[6n\x1b[6n\x1b" "7\x1b[1;24r\x1b" "8" : "\x1b[6n\x1b[6n");
    EXPECT_EQ(s.clock.steady(), 4);
  }
}

// A line that sends faster than the door reads: a byte is ready at every read, and each
// read takes a microsecond of the line's time, until the flood stops at `stopsAt`. From
// `hangsUpAt` on the line reports the carrier lost (a SIGHUP or SIGTERM from the BBS)
// while the bytes still come. Its handle is a made-up number the virtual clock knows.
class FloodingLine final : public platform::Transport {
 public:
  FloodingLine(VirtualClock& clock, double stopsAt, double hangsUpAt) : clock_(clock), stopsAt_(stopsAt), hangsUpAt_(hangsUpAt) {
    wake_ = clock_.addWakeSource(
        [this]() -> std::optional<double> {
          return flooding() || gone() ? std::optional<double>(clock_.steady()) : std::nullopt;
        },
        kHandle);
  }
  ~FloodingLine() override { clock_.removeWakeSource(wake_); }
  bool open() override { return true; }
  void purge() override {}
  bool waiting() override { return flooding(); }
  int read() override {
    if (!flooding()) return -1;
    clock_.advance(1e-6);
    ++bytesRead;
    return 'x';
  }
  void send(std::string_view bytes) override { sent += bytes; }
  bool carrierLost() override { return gone(); }
  void close() override {}
  bool isOpen() const override { return true; }
  platform::WaitHandle waitHandle() const override { return kHandle; }

  static constexpr platform::WaitHandle kHandle = 1000;
  std::string sent;
  long bytesRead = 0;

 private:
  bool gone() const { return clock_.steady() >= hangsUpAt_; }
  bool flooding() const { return clock_.steady() < stopsAt_; }
  VirtualClock& clock_;
  double stopsAt_, hangsUpAt_;
  int wake_ = 0;
};

// Whatever the line brings, each try of the terminal check ends on time, and a hang-up
// or the end of the caller's time is taken in the middle of it, where a flood used to
// hold the door at the check for as long as it lasted.
TEST(DetectAnsi, AFloodCannotHoldTheCheckPastItsTwoTriesAndTheWatchesRunThroughIt) {
  struct Case {
    const char* what;
    double hangsUpAt;
    int minutesLeftNow;
    bool ends;      // the session ends in the check
    double before;  // and the check is over by then
  };
  for (const Case& c : {Case{"a flood", 1e9, 60, false, 4.05}, Case{"a hang-up during it", 1.0, 60, true, 1.05},
                        Case{"no time left", 1e9, 1, true, 0.01}}) {
    SCOPED_TRACE(c.what);
    TestSession s({.ansi = false});
    auto flood = std::make_unique<FloodingLine>(s.clock, 60, c.hangsUpAt);
    FloodingLine& line = *flood;
    s.ctx.transport = std::move(flood);
    armCarrierWatch(s);
    s.ctx.session.MinutesLeftNow = static_cast<int16_t>(c.minutesLeftNow);
    const double start = s.clock.steady();
    bool ended = false;
    try {
      door::detectAnsi(s.ctx);
    } catch (const platform::SessionEnd&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_LT(s.clock.steady() - start, c.before);
    EXPECT_FALSE(s.ctx.session.AnsiOn);
    if (!c.ends) {
      EXPECT_EQ(line.sent, "\x1b[6n\x1b[6n");
      // Each block of it is followed by a rest of 10 ms without reading: about 2 s / 14 ms
      // blocks a try, where reading on would take four times as much.
      EXPECT_LT(line.bytesRead, 2 * (2.0 / 0.010 + 1) * 4096) << "the flood is read with a rest after each block";
    }
  }
}

// The session starts with ANSI off, so the value seen afterwards was set by detectAnsi. Nothing is
// sent, as there is no distant terminal to ask.
TEST(DetectAnsi, ALocalSessionIsAnsiWithoutAsking) {
  TestSession s({.ansi = false, .local = true});
  door::detectAnsi(s.ctx);
  EXPECT_TRUE(s.ctx.session.AnsiOn);
  EXPECT_EQ(s.line.sent(), "");
}

TEST(DosPaths, AreFoundWhateverTheirCaseAndSlashes) {
  TempDir d;
  std::filesystem::create_directories(d / "Node1");
  d.write("Node1/door.sys", "x");
  EXPECT_TRUE(std::filesystem::equivalent(door::resolveDosPath((d / "NODE1").string() + "\\DOOR.SYS", "/"),
                                          d / "Node1" / "door.sys"));
  EXPECT_TRUE(std::filesystem::equivalent(door::resolveDosPath("NODE1/DOOR.SYS", d.path()), d / "Node1" / "door.sys"));
  EXPECT_EQ(door::resolveDosPath("NODE2\\DOOR.SYS", d.path()), d / "NODE2/DOOR.SYS") << "none: as written";
}

}  // namespace
}  // namespace grapplon::testing
