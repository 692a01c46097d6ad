// The built door against what a hostile user of a shared game directory, a careless
// sysop or a failing machine leaves in its way: FIFOs, devices and symlinks under the
// names of its files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_process.h"
#include "support/bytes.h"
#include "support/door_sys_text.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

namespace fs = std::filesystem;

const std::string kErrorLogStart = "Gatehold: ERROR #  53  in Line ";

class HostileMachine : public ::testing::Test {
 protected:
  void prepare(const std::string& dropFile) {
    for (const char* name : {"open.ans", "open.asc", "instruct.ans", "instruct.asc"})
      fs::copy_file(fs::path(GRAPPLON_SOURCE_DIR) / "screens" / name, dir / name,
                    fs::copy_options::overwrite_existing);
    dir.write("door.cfg", doorConfig((dir / dropFile).string()));
  }
  TempDir dir;
};

// A FIFO or a device under a drop file's name: the door refuses it at once with its error
// report and a GTHOLD.ERR line, where it used to block in open() for ever.
TEST_F(HostileMachine, AFifoOrADeviceInPlaceOfADropFileIsRefusedAtOnce) {
  struct Case {
    std::string name;
    bool fifo;  // else a symlink to /dev/zero, which a plain read never finishes
  };
  for (const Case& c : {Case{"DOOR.SYS", true}, Case{"PCBOARD.SYS", true}, Case{"CALLINFO.BBS", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "GTHOLD.ERR");
    fs::remove(dir / c.name);
    prepare(c.name);
    if (c.fifo)
      ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0644), 0);
    else
      fs::create_symlink("/dev/zero", dir / c.name);
    DoorProcess door({.args = {"door.cfg", "/STDIO"}, .dir = dir.path()});
    CallerEnd caller(door.terminal());
    EXPECT_EQ(door.waitExit(15), 0);
    const std::string log = dir.read("GTHOLD.ERR");
    EXPECT_EQ(log.substr(0, kErrorLogStart.size()), kErrorLogStart) << log;
  }
}

// GTHOLD.ERR planted as a symlink to a file of the door's user: the error is not
// appended to the file it points at.
TEST_F(HostileMachine, AnErrorLogPlantedAsASymlinkIsNotFollowed) {
  dir.write("victim", "the sysop's own file\n");
  fs::create_symlink(dir / "victim", dir / "GTHOLD.ERR");
  DoorProcess door({.args = {"missing.cfg", "/STDIO"}, .dir = dir.path()});
  CallerEnd caller(door.terminal());
  EXPECT_EQ(door.waitExit(10), 0);
  EXPECT_EQ(dir.read("victim"), "the sysop's own file\n");
  EXPECT_TRUE(fs::is_symlink(dir / "GTHOLD.ERR"));
}

// The console's terminal goes away with no signal at all (the terminal is not the door's
// controlling terminal, as under a tmux session that is closed): a local session ends at
// once as a hang-up does, writing its drop file back, and the sysop editor ends too, so
// that neither holds the roster for ever.
TEST_F(HostileMachine, ALocalSessionWhoseTerminalGoesAwayEndsAsAHangUp) {
  struct Case {
    std::vector<std::string> args;
    std::string shows;  // on the terminal once it waits
  };
  prepare("DOOR.SYS");
  dir.write("DOOR.SYS", doorSysText({.port = "COM0:"}));
  const ino_t before = [&] {
    struct stat st{};
    ::stat((dir / "DOOR.SYS").c_str(), &st);
    return st.st_ino;
  }();
  for (const Case& c : {Case{{"LOCAL"}, "Grapplon"}, Case{{"door.cfg"}, "Grapplon"}, Case{{"EDITOR"}, "EDITOR"}}) {
    SCOPED_TRACE(c.args[0]);
    DoorProcess door(
        {.args = c.args, .dir = dir.path(), .env = {{"TERM", "xterm"}}, .controllingTerminal = false});
    CallerEnd terminal(door.terminal());
    ASSERT_TRUE(terminal.expect(c.shows, 15)) << visible(terminal.all());
    terminal.drain(0.3);  // the door is waiting for a key now
    door.closeTerminal();
    EXPECT_EQ(door.waitExit(10), 0);
  }
  struct stat st{};
  ASSERT_EQ(::stat((dir / "DOOR.SYS").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before) << "DOOR.SYS was written back";
  EXPECT_FALSE(fs::exists(dir / "GTHOLD.ERR"));
}

}  // namespace
}  // namespace grapplon::testing
