// Round trips of the text drop files: read a fixture, change what a session changes,
// write it back, and compare the new file with the old one line by line. Only the lines
// the door writes from its own values may differ.
#include <gtest/gtest.h>

#include "dropfiles/drop_file.h"
#include "dropfiles/formats.h"
#include "dropfile_test_support.h"

namespace grapplon::testing {
namespace {

using session::CallerSession;

struct RoundTripCase {
  const char* name;
  const char* folder;
  const char* file;
  std::set<int> changedLines;
  size_t lineCount;
  std::vector<std::pair<int, std::string>> lines;  // expected text of some lines
};

// Adds a closed range to a copy of the set, for lines the writer appends: plus({4, 5, 9}, 31, 36)
// gives 4, 5, 9 and 31 to 36.
std::set<int> plus(std::set<int> lines, int from, int to) {
  for (int n = from; n <= to; ++n) lines.insert(n);
  return lines;
}

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTrip, ChangesOnlyTheLinesTheDoorWrites) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  copyFixture(dir, c.folder);
  const std::string before = dir.read(c.file);
  CallerSession s = sessionFor(dir, c.file);
  dropfiles::readDropFile(s, testContext());
  changeAsSessionDoes(s, 33);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));

  const std::string after = dir.read(c.file);
  // The sets must be equal, so a line that should have changed and did not fails just like one
  // that changed unasked.
  EXPECT_EQ(differingLines(before, after), c.changedLines);
  auto lines = platform::splitLines(after);
  EXPECT_EQ(lines.size(), c.lineCount);
  for (const auto& [n, text] : c.lines) {
    // An assertion that ends the test, since the next line would otherwise index past the end of a
    // file that came out too short.
    ASSERT_LE(static_cast<size_t>(n), lines.size());
    EXPECT_EQ(lines[static_cast<size_t>(n - 1)], text) << "line " << n;
  }
  // Every line ends in CR LF, and nothing else is left in the directory.
  EXPECT_EQ(after.size() >= 2 ? after.substr(after.size() - 2) : "", "\r\n");
  // Counts the CR LF pairs. A line ended by a bare LF would still be split off as a line but not
  // counted here, so the two numbers would differ.
  size_t crlf = 0;
  for (size_t at = after.find("\r\n"); at != std::string::npos; at = after.find("\r\n", at + 2)) ++crlf;
  EXPECT_EQ(crlf, lines.size());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TextRoundTrip,
    ::testing::Values(
        // The seconds left (line 18) go back with the minutes left (line 19), agreeing.
        RoundTripCase{"DoorSysRemote", "door_sys/remote", "DOOR.SYS", {6, 7, 8, 9, 15, 17, 18, 19}, 52,
                      {{6, "N"}, {7, "Y"}, {15, "22"}, {17, "03-15-96"}, {18, "1980"}, {19, "33"}, {48, "70000"}}},
        RoundTripCase{"DoorSysLocal", "door_sys/local", "DOOR.SYS", {1, 6, 7, 8, 9, 15, 17, 18, 19}, 52,
                      {{1, "COM0:"}, {2, "0"}}},
        // Twenty lines in, the first 32 lines out: line 33 was empty.
        RoundTripCase{"DoorSysShort", "door_sys/short", "DOOR.SYS", plus({6, 7, 8, 9, 15, 17, 18, 19}, 21, 32), 32,
                      {{21, "0"}, {26, "0"}, {32, ""}}},
        RoundTripCase{"Userinfo", "userinfo/remote", "USERINFO.DAT", {8}, 19, {{8, "33"}, {17, "40000"}}},
        RoundTripCase{"CallinfoRemote", "callinfo/remote", "CALLINFO.BBS", {4, 5, 9}, 36,
                      {{2, "3"}, {4, "22"}, {5, "33"}, {9, "40"}}},
        // Thirty lines in, always 36 out.
        RoundTripCase{"CallinfoLocal", "callinfo/local", "CALLINFO.BBS", plus({4, 5, 9}, 31, 36), 36,
                      {{2, "5"}, {35, "1"}}},
        RoundTripCase{"CallinfoCode7", "callinfo/code7", "CALLINFO.BBS", {4, 5, 9}, 36, {{2, "7"}}},
        RoundTripCase{"DorinfoRemote", "dorinfo/remote", "DORINFO1.DEF", {11, 12}, 13,
                      {{4, "COM1"}, {11, " 12"}, {12, " 33"}}},
        RoundTripCase{"DorinfoLocal", "dorinfo/local", "DORINFO2.DEF", {11, 12}, 12, {{4, "COM0"}}},
        RoundTripCase{"SfdoorsRemote", "sfdoors/remote", "SFDOORS.DAT", {7, 11}, 33, {{16, "60"}, {21, "TRUE"}}},
        RoundTripCase{"SfdoorsLocal", "sfdoors/local", "SFDOORS.DAT", {7, 11}, 32, {{5, "0"}, {24, "0"}}},
        // TRIBBS.SYS puts back the expert mode and the sysop name trimmed, as they were read.
        RoundTripCase{"TribbsRemote", "tribbs/remote", "TRIBBS.SYS", {4, 5, 7, 18}, 18,
                      {{5, "Y"}, {18, "JOE SYSOP"}}},
        RoundTripCase{"TribbsLocal", "tribbs/local", "TRIBBS.SYS", {4, 5, 7, 18}, 18,
                      {{13, "0"}, {14, "0"}}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(DoorSysWriter, StopsBeforeAnEmptyLine33Or34) {
  std::vector<std::string> full(dropfiles::kDoorSysLines, "x");
  // Each line gets its own text instead of the shared "x", and none is empty except where the loop
  // below clears one.
  for (size_t i = 0; i < full.size(); ++i) full[i] = "line " + std::to_string(i + 1);
  full[0] = "COM1:";
  for (auto [emptyLine, expected] : {std::pair{33, 32u}, std::pair{34, 33u}, std::pair{0, 52u}}) {
    auto lines = full;
    if (emptyLine) lines[static_cast<size_t>(emptyLine - 1)] = "";
    CallerSession s;
    dropfiles::parseDoorSys(lines, testContext(), s);
    EXPECT_EQ(platform::splitLines(dropfiles::formatDoorSys(s)).size(), expected) << "empty line " << emptyLine;
  }
}

TEST(DorinfoWriter, SecurityAndMinutesKeepTheirLeadingBlank) {
  TempDir dir;
  copyFixture(dir, "dorinfo/remote");
  CallerSession s = sessionFor(dir, "DORINFO1.DEF");
  dropfiles::readDropFile(s, testContext());
  s.MinutesLeftNow = 0;
  auto lines = platform::splitLines(dropfiles::formatDorinfo(s));
  EXPECT_EQ(lines[10], " 10");
  EXPECT_EQ(lines[11], " 0");
  s.LocalMode = true;  // the session became local: the port goes back as COM0
  EXPECT_EQ(platform::splitLines(dropfiles::formatDorinfo(s))[3], "COM0");
}

TEST(TextWriters, WriteAFileTheBbsCanReadBackToTheSameSession) {
  // What the BBS reads back is what the door meant: read the written file again.
  for (auto [folder, file] : {std::pair{"door_sys/remote", "DOOR.SYS"}, std::pair{"callinfo/remote", "CALLINFO.BBS"},
                              std::pair{"sfdoors/remote", "SFDOORS.DAT"}, std::pair{"tribbs/remote", "TRIBBS.SYS"}}) {
    TempDir dir;
    copyFixture(dir, folder);
    CallerSession s = sessionFor(dir, file);
    dropfiles::readDropFile(s, testContext());
    changeAsSessionDoes(s, 33);
    ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
    // A new session, so whatever it holds after the read can have come from the written file
    // alone.
    CallerSession again = sessionFor(dir, file);
    dropfiles::readDropFile(again, testContext());
    EXPECT_EQ(again.SecurityLevel, s.SecurityLevel) << file;
    EXPECT_EQ(again.MinutesLeft, 33) << file;
    EXPECT_EQ(again.UserName, s.UserName) << file;
  }
}

TEST(TextWriters, GtuserAndDoor32WriteNothingAndAnUnknownKindReportsFailure) {
  for (auto [folder, file] : {std::pair{"gtuser/upper", "GTUSER.BBS"}, std::pair{"door32/telnet", "DOOR32.SYS"},
                              std::pair{"door32/serial", "door32.sys"}}) {
    TempDir dir;
    copyFixture(dir, folder);
    const std::string before = dir.read(file);
    CallerSession s = sessionFor(dir, file);
    dropfiles::readDropFile(s, testContext());
    changeAsSessionDoes(s, 1);
    // Success here means there was nothing to write: the result is true although the file stays
    // byte for byte the same.
    EXPECT_TRUE(dropfiles::writeDropFile(s, testContext())) << file;
    EXPECT_EQ(dir.read(file), before) << file;
  }
  CallerSession none;
  // A session that never read a drop file has no writer, and that is reported as a failure, unlike
  // the kinds that write nothing on purpose.
  EXPECT_FALSE(dropfiles::writeDropFile(none, testContext()));
  // Kind 5 counts as a success without any file or path in the session.
  none.DropFileKind = 5;
  EXPECT_TRUE(dropfiles::writeDropFile(none, testContext()));
  // One above 11, the highest kind the readers set.
  none.DropFileKind = 12;
  EXPECT_FALSE(dropfiles::writeDropFile(none, testContext()));
}

TEST(UserinfoWriter, LeavesTheDoorSysBesideItAlone) {
  TempDir dir;
  copyFixture(dir, "userinfo/remote");
  const std::string doorSys = dir.read("DOOR.SYS");
  CallerSession s = sessionFor(dir, "USERINFO.DAT");
  dropfiles::readDropFile(s, testContext());
  changeAsSessionDoes(s, 10);
  ASSERT_TRUE(dropfiles::writeDropFile(s, testContext()));
  // Reading USERINFO.DAT takes fields from both files, but the changed values go back to
  // USERINFO.DAT alone; the DOOR.SYS must keep its exact text.
  EXPECT_EQ(dir.read("DOOR.SYS"), doorSys);
}

}  // namespace
}  // namespace grapplon::testing
