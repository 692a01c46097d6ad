// The sysop's command shell at the local console on POSIX (a shell script that leaves a
// mark): run only with /SHELL and on the sysop's own terminal, the caller's answer kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/input.h"
#include "door/sysop_keys.h"
#include "door_fixture.h"
#include "platform/files.h"

namespace grapplon::testing {
namespace {

// An answer without a time limit of its own, as the chat's and the pauses' are.
door::Answer waitForAnswer(TestSession& s) {
  return door::readAnswer(
      s.ctx, {.echoForeground = 14, .echoBackground = 1, .autoFinish = true, .promptForeground = 0});
}

class SysopShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // A "shell" that leaves a mark and ends at once.
    s.dir.write("shell.sh", "#!/bin/sh\necho ran >> '" + (s.dir / "ran").string() + "'\n");
    ::chmod((s.dir / "shell.sh").c_str(), 0755);
    s.env.set("SHELL", (s.dir / "shell.sh").string());
  }
  door::Answer pressF5DuringAnAnswer(ScriptedKeyboard& kb) {
    s.line.typeAfter(1, "hal");
    kb.after(2, platform::Key::f5);
    s.line.typeAfter(4, "\r");  // the pause after the shell, when there is one
    s.line.typeAfter(6, "f\r");
    return waitForAnswer(s);
  }
  TestSession s;
};

TEST_F(SysopShell, RunsOnlyWithTheShellSwitchAndKeepsTheAnswer) {
  auto& kb = installKeyboard(s, /*interactive=*/true);
  s.ctx.switches.shellAllowed = true;
  const door::Answer answer = pressF5DuringAnAnswer(kb);
  EXPECT_EQ(s.dir.read("ran"), "ran\n");
  EXPECT_EQ(kb.suspends, 1);
  EXPECT_EQ(kb.resumes, 1);
  EXPECT_EQ(answer.text, "half");
  const std::string& sent = s.line.sent();
  const size_t out = sent.find("Sysop has exited to DOS ...");
  const size_t back = sent.find("I'm back. Thanks for waiting!");
  ASSERT_NE(out, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(out, back);
}

TEST_F(SysopShell, WithoutTheSwitchF5DoesNothing) {
  auto& kb = installKeyboard(s, /*interactive=*/true);
  const door::Answer answer = pressF5DuringAnAnswer(kb);
  EXPECT_FALSE(platform::fileExists(s.dir / "ran"));
  EXPECT_EQ(kb.suspends, 0);
  EXPECT_EQ(s.line.sent().find("Sysop has exited"), std::string::npos);
  EXPECT_EQ(answer.text, "hal") << "the pause's ENTER finished the answer: no pause was shown";
}

TEST_F(SysopShell, OnAHeadlessConsoleDoesNothing) {
  auto& kb = installKeyboard(s, /*interactive=*/false);
  s.ctx.switches.shellAllowed = true;
  pressF5DuringAnAnswer(kb);
  EXPECT_FALSE(platform::fileExists(s.dir / "ran"));
  EXPECT_EQ(s.line.sent().find("Sysop has exited"), std::string::npos);
}

}  // namespace
}  // namespace grapplon::testing
