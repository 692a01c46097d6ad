// The PCBoard files: PCBOARD.SYS with its user file (found through PCBOARD.DAT line 29)
// and USERS.SYS in its 258- and 285-byte forms, read into the session and written back.
// Byte-by-byte comparisons show that only the fields the door writes change.
#include <gtest/gtest.h>

#include "dropfiles/day_number.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/formats.h"
#include "dropfile_test_support.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/locked_file.h"
#include "support/child_process.h"

namespace grapplon::testing {
namespace {

using session::CallerSession;

std::set<size_t> unite(std::initializer_list<std::set<size_t>> sets) {
  std::set<size_t> out;
  for (const auto& s : sets) out.insert(s.begin(), s.end());
  return out;
}

uint16_t word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

class Pcboard : public ::testing::Test {
 protected:
  CallerSession read(const std::string& folder, const std::string& file) {
    copyFixture(dir_, folder);
    CallerSession s = sessionFor(dir_, file);
    dropfiles::readDropFile(s, testContext(&env_));
    return s;
  }
  void expectDoorError(const std::string& file, int code) {
    CallerSession s = sessionFor(dir_, file);
    try {
      dropfiles::readDropFile(s, testContext(&env_));
      ADD_FAILURE() << file << " read without error";
    } catch (const platform::DoorError& e) {
      EXPECT_EQ(e.code(), code) << e.what();
    }
  }
  TempDir dir_;
  platform::MapEnvironment env_;
};

TEST_F(Pcboard, PcboardSysAndItsUserRecordGiveTheCaller) {
  CallerSession s = read("pcboard", "PCBOARD.SYS");
  expectFields(s, {
      {"DropFileKind", "1"}, {"LocalDisplay", "true"}, {"PrinterOn", "false"}, {"PageBell", "true"},
      {"CallerAlarm", "false"}, {"SysopNext", ""}, {"ErrorCorrected", "true"}, {"GraphicsMode", "Y"},
      {"ColorWanted", "true"}, {"NodeChat", "U"}, {"LockedSpeed", "38400"}, {"ConnectSpeed", "14400"},
      {"UserRecord", "2"}, {"FirstName", "JOHN"}, {"Password", "SECRET"}, {"LogonMinute", "870"},
      {"MinutesUsed", "12"}, {"LogonTime", "14:30"}, {"TimeAllowed", "90"}, {"BytesAllowed", "2097152"},
      {"LanguageExt", "ENG "}, {"UserName", "JOHN DOE"}, {"MinutesLeft", "45"}, {"NodeNumber", "3"},
      {"ComPort", "2"},
      // From record 2 of the user file:
      {"City", "SPRINGFIELD, IL"}, {"DataPhone", "217-555-0101"}, {"HomePhone", "217-555-0199"},
      {"LastDateOn", "03-15-96"}, {"ExpertMode", "Y"}, {"Protocol", "Z"}, {"SecurityLevel", "20"},
      {"TimesOn", "57"}, {"PageLength", "23"}, {"Uploads", "5"}, {"Downloads", "12"},
      {"Comment", "Likes wrestling               "}, {"ExpirationDate", "971231"},
  });
  EXPECT_EQ(std::filesystem::path(s.UsersFilePath), dir_ / "USERS");  // as PCBOARD.DAT line 29 names it
}

TEST_F(Pcboard, ALocalLogonSaysLocal) {
  CallerSession s = read("pcboard_local", "PCBOARD.SYS");
  expectFields(s, {{"ConnectSpeed", "LOCAL"}, {"LockedSpeed", "LOCAL"}, {"ComPort", "0"}, {"UserName", "JOHN DOE"}});
}

TEST_F(Pcboard, UsersSysFormsFollowTheVersion) {
  CallerSession v1500 = read("users_sys_1500", "USERS.SYS");
  expectFields(v1500, {
      {"DropFileKind", "2"}, {"UsersSysVersion", "1500"}, {"UserName", "JOHN DOE"}, {"City", "SPRINGFIELD, IL"},
      {"Password", "SECRET"}, {"DataPhone", "217-555-0101"}, {"HomePhone", "217-555-0199"}, {"ExpertMode", "Y"},
      {"Protocol", "Z"}, {"SecurityLevel", "20"}, {"TimesOn", "57"}, {"PageLength", "23"}, {"Uploads", "5"},
      {"Downloads", "12"}, {"Comment", "Likes wrestling"}, {"Alias", "THE HAMMER"},
      // PCBOARD.SYS beside it, without the fields only a PCBOARD.SYS session takes:
      {"ConnectSpeed", "14400"}, {"FirstName", "JOHN"}, {"MinutesUsed", "0"}, {"LanguageExt", ""},
      // The user file gives the dates only.
      {"LastDateOn", "03-15-96"}, {"ExpirationDate", "971231"},
  });
  EXPECT_EQ(v1500.UsersSysRecordSize, 285);

  TempDir other;
  copyFixture(other, "users_sys_1499");
  CallerSession v1499 = sessionFor(other, "USERS.SYS");
  dropfiles::readDropFile(v1499, testContext());
  expectFields(v1499, {{"UsersSysVersion", "1499"}, {"Alias", ""}, {"UserName", "JOHN DOE"}});
  EXPECT_EQ(v1499.UsersSysRecordSize, 258);
}

TEST_F(Pcboard, PcboardRoundTripChangesOnlyTheDoorsFields) {
  CallerSession s = read("pcboard", "PCBOARD.SYS");
  const std::string pcboardSys = dir_.read("PCBOARD.SYS"), users = dir_.read("USERS");
  changeAsSessionDoes(s, 33);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext(&env_)));

  // The four toggles, the minutes used and left; everything else as PCBoard wrote it.
  const std::string newSys = dir_.read("PCBOARD.SYS");
  EXPECT_EQ(differingBytes(pcboardSys, newSys), unite({range(0, 8), {54, 109}}));
  EXPECT_EQ(word(newSys, 54), 40);
  EXPECT_EQ(newSys.substr(0, 8), " 0-1 0-1");
  EXPECT_EQ(word(newSys, 109), 33);
  // Only the caller's record, and in it only the security level.
  const std::string newUsers = dir_.read("USERS");
  EXPECT_EQ(differingBytes(users, newUsers), std::set<size_t>{400 + 107});
  EXPECT_EQ(static_cast<uint8_t>(newUsers[400 + 107]), 22);
}

TEST_F(Pcboard, UsersSysRoundTripKeepsItsFormAndLength) {
  for (const char* folder : {"users_sys_1500", "users_sys_1499"}) {
    TempDir dir;
    copyFixture(dir, folder);
    CallerSession s = sessionFor(dir, "USERS.SYS");
    dropfiles::readDropFile(s, testContext());
    const std::string before = dir.read("USERS.SYS"), pcboardSys = dir.read("PCBOARD.SYS");
    const std::string users = dir.read("USERS");
    changeAsSessionDoes(s, 33);
    s.TimeAdjust = 5;
    ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));

    const std::string after = dir.read("USERS.SYS");
    ASSERT_EQ(after.size(), before.size()) << folder;
    // Written flag, the time (10:15 -> 15:00), security, elapsed time + 5, the expiration
    // day's high byte, the two zeroed fields; in the long form the alias, blank-padded.
    std::set<size_t> expected = unite({{39, 135, 137, 138, 145, 220, 223}, range(250, 8)});
    if (before.size() == 285) expected = unite({expected, range(269, 16)});
    EXPECT_EQ(differingBytes(before, after), expected) << folder;
    EXPECT_EQ(after.substr(134, 6), "15:00 ");
    EXPECT_EQ(word(after, 145), 22);
    EXPECT_EQ(word(after, 220), 350);
    EXPECT_EQ(word(after, 222), dropfiles::dayNumber(1997, 12, 31));
    // PCBOARD.SYS beside it and the caller's user record, as for a PCBOARD.SYS session.
    EXPECT_EQ(differingBytes(pcboardSys, dir.read("PCBOARD.SYS")), unite({range(0, 8), {54, 109}})) << folder;
    EXPECT_EQ(differingBytes(users, dir.read("USERS")), std::set<size_t>{400 + 107}) << folder;
  }
}

TEST_F(Pcboard, UsersSysLongFormNeedsBothTheVersionAndTheBytes) {
  // Version 1499 in a 285-byte file: the short form, and the tail comes back untouched.
  copyFixture(dir_, "users_sys_1500");
  std::string file = dir_.read("USERS.SYS");
  file[0] = static_cast<char>(1499 & 0xff);
  file[1] = static_cast<char>(1499 >> 8);
  dir_.write("USERS.SYS", file);
  CallerSession s = sessionFor(dir_, "USERS.SYS");
  dropfiles::readDropFile(s, testContext());
  EXPECT_EQ(s.UsersSysRecordSize, 258);
  EXPECT_EQ(s.Alias, "");
  s.Alias = "CHANGED";
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  EXPECT_EQ(dir_.read("USERS.SYS").substr(258), file.substr(258));

  // Version 1500 with only 258 bytes: read as the short form; the file does not grow.
  dir_.write("USERS.SYS", file.substr(0, 258).replace(0, 2, std::string{char(1500 & 0xff), char(1500 >> 8)}));
  CallerSession shortFile = sessionFor(dir_, "USERS.SYS");
  dropfiles::readDropFile(shortFile, testContext());
  EXPECT_EQ(shortFile.UsersSysVersion, 1500);
  EXPECT_EQ(shortFile.UsersSysRecordSize, 258);
  ASSERT_TRUE(dropfiles::writeDropFile(shortFile, testContext()));
  EXPECT_EQ(dir_.read("USERS.SYS").size(), 258u);
}

TEST_F(Pcboard, FilesShorterThanTheirRecordAreInputPastEnd) {
  copyFixture(dir_, "users_sys_1500");
  const std::string pcboardSys = dir_.read("PCBOARD.SYS"), users = dir_.read("USERS"), usersSys = dir_.read("USERS.SYS");

  dir_.write("PCBOARD.SYS", pcboardSys.substr(0, 127));
  expectDoorError("PCBOARD.SYS", platform::errc::kInputPastEnd);
  expectDoorError("USERS.SYS", platform::errc::kInputPastEnd);
  dir_.write("PCBOARD.SYS", pcboardSys);

  dir_.write("USERS", users.substr(0, 799));  // record 2 is cut short
  expectDoorError("PCBOARD.SYS", platform::errc::kInputPastEnd);
  dir_.write("USERS", users);

  dir_.write("USERS.SYS", usersSys.substr(0, 257));
  expectDoorError("USERS.SYS", platform::errc::kInputPastEnd);
  dir_.write("USERS.SYS", usersSys);

  std::string dat = dir_.read("PCBOARD.DAT");
  dir_.write("PCBOARD.DAT", "only\r\nthree\r\nlines\r\n");
  expectDoorError("PCBOARD.SYS", platform::errc::kInputPastEnd);
  std::filesystem::remove(dir_ / "PCBOARD.DAT");
  expectDoorError("PCBOARD.SYS", platform::errc::kFileNotFound);
  dir_.write("PCBOARD.DAT", dat);

  std::filesystem::remove(dir_ / "USERS");
  expectDoorError("PCBOARD.SYS", platform::errc::kFileNotFound);
  dir_.write("USERS", users);

  std::string record0 = pcboardSys;
  record0[23] = 0;
  record0[24] = 0;
  dir_.write("PCBOARD.SYS", record0);
  expectDoorError("PCBOARD.SYS", platform::errc::kBadRecordNumber);
}

TEST_F(Pcboard, PcbdatNamesPcboardDatWhateverTheDropFilePath) {
  copyFixture(dir_, "pcboard");
  TempDir elsewhere;
  elsewhere.write("MAIN.DAT", dir_.read("PCBOARD.DAT"));
  std::filesystem::remove(dir_ / "PCBOARD.DAT");
  env_.set("PCBDAT", (elsewhere / "MAIN.DAT").string());
  CallerSession s = sessionFor(dir_, "PCBOARD.SYS");
  dropfiles::readDropFile(s, testContext(&env_));
  EXPECT_EQ(s.City, "SPRINGFIELD, IL");
}

TEST_F(Pcboard, AnEmptyPcbdatIsNoPcbdat) {
  // "SET PCBDAT=" leaves no variable behind, so an empty one names nothing: the
  // PCBOARD.DAT beside the drop file is read, for both PCBoard forms.
  copyFixture(dir_, "users_sys_1500");
  env_.set("PCBDAT", "");
  for (const char* file : {"PCBOARD.SYS", "USERS.SYS"}) {
    CallerSession s = sessionFor(dir_, file);
    dropfiles::readDropFile(s, testContext(&env_));
    EXPECT_TRUE(s.UsersFilePath.ends_with("/USERS")) << file << ": " << s.UsersFilePath;
    EXPECT_EQ(s.LastDateOn.size(), 8u) << file;
  }
}

TEST_F(Pcboard, SecurityOutsideAByteIsWrittenAtItsLimit) {
  for (auto [level, stored] : {std::pair{300, 255}, std::pair{255, 255}, std::pair{-1, 0}}) {
    TempDir dir;
    copyFixture(dir, "pcboard");
    CallerSession s = sessionFor(dir, "PCBOARD.SYS");
    dropfiles::readDropFile(s, testContext());
    s.SecurityLevel = level;
    ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
    EXPECT_EQ(static_cast<uint8_t>(dir.read("USERS")[400 + 107]), stored) << level;
  }
}

TEST_F(Pcboard, ABlankConnectSpeedFillsOnlyTheSpeedsAndWritesNothingBack) {
  copyFixture(dir_, "pcboard");
  std::string sys = dir_.read("PCBOARD.SYS");
  sys.replace(18, 5, "     ");
  dir_.write("PCBOARD.SYS", sys);
  const std::string users = dir_.read("USERS");
  CallerSession s = sessionFor(dir_, "PCBOARD.SYS");
  dropfiles::readDropFile(s, testContext());
  expectFields(s, {{"DropFileKind", "1"}, {"ConnectSpeed", ""}, {"LockedSpeed", "38400"}, {"UserName", ""},
                   {"UserRecord", "0"}, {"MinutesLeft", "0"}, {"LocalDisplay", "false"}});
  changeAsSessionDoes(s, 10);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  EXPECT_EQ(dir_.read("PCBOARD.SYS"), sys);
  EXPECT_EQ(dir_.read("USERS"), users);
}

TEST_F(Pcboard, TheUserRecordIsChangedInPlaceKeepingOtherNodesChanges) {
  CallerSession s = read("pcboard", "PCBOARD.SYS");
  // While the caller is in the door, another node changes record 3 and a byte of
  // record 2 that the door does not write.
  std::string users = dir_.read("USERS");
  users[800 + 10] = 'X';
  users[400 + 300] = 'Y';
  dir_.write("USERS", users);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  const std::string after = dir_.read("USERS");
  EXPECT_EQ(after[800 + 10], 'X');
  EXPECT_EQ(after[400 + 300], 'Y');
}

// Another node: an exclusive lock on record 3 of the user file args[0] until the gate
// args[1] opens.
GRAPPLON_CHILD_ROLE(holdThirdUserRecord) {
  const auto users = platform::LockedFile::open(args[0], platform::LockedFile::Access::readWrite);
  const auto held = users.tryLock(platform::LockKind::exclusive, 800, 400);
  tellTest(held ? "y" : "n");
  StartGate::pass(args[1]);
  return 0;
}

TEST_F(Pcboard, AnotherNodeHoldingAnotherRecordDoesNotHoldUpTheWrite) {
  CallerSession s = read("pcboard", "PCBOARD.SYS");
  s.SecurityLevel = 99;
  TempDir gates;
  StartGate done(gates / "done");
  Child node = startChild("holdThirdUserRecord", {(dir_ / "USERS").string(), done.file().string()});
  ASSERT_EQ(node.nextLine(), "y");
  const auto users = platform::LockedFile::open(dir_ / "USERS", platform::LockedFile::Access::readWrite);
  // The caller's record is a different byte range: the write goes through at once.
  EXPECT_TRUE(users.tryLock(platform::LockKind::exclusive, 400, 400));
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  char level = 0;
  users.readExactly(&level, 1, 400 + 107);
  EXPECT_EQ(static_cast<uint8_t>(level), 99);
  // Record 3 itself is held: a lock on it would have to wait.
  EXPECT_FALSE(users.tryLock(platform::LockKind::exclusive, 800, 400));
  done.open();
  EXPECT_EQ(node.exitCode(), 0);
}

}  // namespace
}  // namespace grapplon::testing
