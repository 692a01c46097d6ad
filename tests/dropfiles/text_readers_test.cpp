// The text drop-file readers, each fixture read from a file named in capitals as the
// door's configuration names it, compared field by field with what its lines say.
#include <gtest/gtest.h>

#include "dropfiles/drop_file.h"
#include "dropfiles/formats.h"
#include "dropfiles/missing_drop_file.h"
#include "dropfile_test_support.h"
#include "platform/errors.h"

namespace grapplon::testing {
namespace {

using session::CallerSession;

// Pairs each fixture folder and file name with a table of expected field texts. One parameterized
// test copies the folder to a temporary directory, reads the file through readDropFile and
// compares the session with the table. A table lists just the fields it vouches for, so a field
// left out is not checked. The later tests mostly hand the parsers lines built in memory, to reach
// ports, midnight, oversized numbers and missing fields without a fixture. The last ones cover the
// error for an absent file and the choice of reader from the path.
struct ReaderCase {
  const char* name;
  const char* folder;
  const char* file;
  FieldTable expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it gives the two instantiations below a common name, so that both run
// the same test body.
class TextReader : public ::testing::TestWithParam<ReaderCase> {};

// The reader is never named here: readDropFile picks it from the file name in the session, so each
// case checks that choice as well as the parsing.
TEST_P(TextReader, GivesTheFieldsOfItsLines) {
  const ReaderCase& c = GetParam();
  TempDir dir;
  // The whole folder is copied, not just the named file, because USERINFO.DAT also takes fields
  // from the DOOR.SYS beside it.
  copyFixture(dir, c.folder);
  CallerSession session = sessionFor(dir, c.file);
  auto context = testContext();
  // Set for every case, though the GTUSER table is the one that expects port 2 and node 4
  // together. A DOOR.SYS case still expects node 3, so a reader that let these settings override
  // its own lines would fail.
  context.gtuserComPort = 2;
  context.gtuserNodeNumber = 4;
  dropfiles::readDropFile(session, context);
  expectFields(session, c.expected);
}

// The connect speed (14400) and the locked speed (38400) are separate fields and must not be
// swapped. LogonMinute is the logon time as minutes since midnight: 14:30 is 14 * 60 + 30 = 870.
// AnsiOn stays false although GR turns ColorWanted on.
const FieldTable kDoorSysRemote = {
    {"DropFileKind", "3"}, {"ComPortName", "COM2:"}, {"ComPort", "2"}, {"ConnectSpeed", "14400"},
    {"LocalMode", "false"}, {"NodeNumber", "3"}, {"LockedSpeed", "38400"}, {"LocalDisplay", "true"},
    {"PrinterOn", "false"}, {"PageBell", "true"}, {"CallerAlarm", "false"}, {"UserName", "JOHN DOE"},
    {"City", "SPRINGFIELD, IL"}, {"HomePhone", "217-555-0199"}, {"DataPhone", "217-555-0101"},
    {"Password", "SECRET"}, {"SecurityLevel", "20"}, {"TimesOn", "57"}, {"LastDateOn", "03-15-96"},
    {"MinutesLeft", "45"}, {"GraphicsMode", "GR"}, {"ColorWanted", "true"}, {"PageLength", "23"},
    {"ExpertMode", "Y"}, {"ExpirationDate", "12/31/97"}, {"UserRecord", "2"}, {"Protocol", "Z"},
    {"Uploads", "5"}, {"Downloads", "12"}, {"BirthDate", "01/02/70"}, {"Alias", "THE HAMMER"},
    {"ErrorCorrected", "true"}, {"DefaultColor", "7"}, {"LogonTime", "14:30"}, {"LogonMinute", "870"},
    {"Comment", "Likes wrestling"}, {"AnsiOn", "false"},
};

// Port 0 makes the caller local, and the speed then reads as the word LOCAL instead of a number.
// The locked speed is not replaced in the same way and stays 0.
const FieldTable kDoorSysLocal = {
    {"ComPortName", "COM0:"}, {"ComPort", "0"}, {"LocalMode", "true"}, {"ConnectSpeed", "LOCAL"},
    {"LockedSpeed", "0"}, {"UserName", "JOHN DOE"},
};

// Twenty lines: everything after line 20 is empty or 0, and the logon time is the clock's.
const FieldTable kDoorSysShort = {
    {"MinutesLeft", "45"}, {"GraphicsMode", "GR"}, {"PageLength", "0"}, {"UserRecord", "0"}, {"Alias", ""},
    {"Uploads", "0"}, {"ErrorCorrected", "false"}, {"LogonTime", "15:00"}, {"LogonMinute", "900"},
    {"Comment", ""},
};

// DropFileKind must end as 8, not the 3 of the DOOR.SYS that is read along with it; the kind
// decides which writer runs later. 14:45 gives minute 14 * 60 + 45 = 885.
const FieldTable kUserinfoRemote = {
    {"DropFileKind", "8"}, {"UserName", "JOHN Q DOE"}, {"ConnectSpeed", "9600"}, {"ErrorCorrected", "true"},
    {"LogonTime", "14:45"}, {"LogonMinute", "885"}, {"MinutesLeft", "40"}, {"Alias", "HAMMERHEAD"},
    // From the DOOR.SYS beside it:
    {"City", "SPRINGFIELD, IL"}, {"SecurityLevel", "20"}, {"ComPort", "2"}, {"NodeNumber", "3"},
};

const FieldTable kUserinfoLocal = {
    {"DropFileKind", "8"}, {"ConnectSpeed", "LOCAL"}, {"ComPort", "0"}, {"LocalMode", "true"},
};

const FieldTable kCallinfoRemote = {
    {"DropFileKind", "4"}, {"UserName", "JOHN DOE"}, {"ConnectSpeed", "9600"}, {"City", "SPRINGFIELD, IL"},
    {"SecurityLevel", "20"}, {"MinutesLeft", "45"}, {"GraphicsMode", "COLOR"}, {"ColorWanted", "true"},
    {"Password", "SECRET"}, {"UserRecord", "2"}, {"MinutesUsed", "15"}, {"LogonTime", "14:30"},
    {"LogonMinute", "870"}, {"HomePhone", "217-555-0199"}, {"LastDateOn", "03-15-96"}, {"ExpertMode", "Y"},
    {"Protocol", "Z"}, {"TimesOn", "57"}, {"PageLength", "23"}, {"Uploads", "5"}, {"Downloads", "12"},
    {"ComPortName", "COM2"}, {"ComPort", "2"}, {"BirthDate", "01/02/70"}, {"LockedSpeed", "38400"},
    {"ErrorCorrected", "true"}, {"NodeNumber", "3"}, {"LocalDisplay", "true"}, {"LocalMode", "false"},
};

// Thirty lines, speed code 5 and port COM0: local, node 1.
const FieldTable kCallinfoLocal = {
    {"ConnectSpeed", "LOCAL"}, {"LocalMode", "true"}, {"ComPort", "0"}, {"NodeNumber", "1"},
    {"LockedSpeed", ""}, {"ErrorCorrected", "false"},
};

// A code without a speed of its own is passed on as its text, so 7 stays "7". It does not make the
// caller local; code 5 together with COM0 does that in the table above.
const FieldTable kCallinfoCode7 = {{"ConnectSpeed", "7"}, {"LocalMode", "false"}, {"ComPort", "2"}};

// The locked speed repeats the connect speed here. The logon time is the clock's 15:00, which
// gives minute 15 * 60 = 900.
const FieldTable kDorinfoRemote = {
    {"DropFileKind", "6"}, {"ComPortName", "COM1"}, {"ComPort", "1"}, {"ConnectSpeed", "2400"},
    {"LocalMode", "false"}, {"FirstName", "JOHN"}, {"LastName", "DOE"}, {"UserName", "JOHN DOE"},
    {"City", "SPRINGFIELD, IL"}, {"GraphicsMode", "1"}, {"ColorWanted", "true"}, {"SecurityLevel", "10"},
    {"MinutesLeft", "45"}, {"NodeNumber", "1"}, {"LocalDisplay", "true"}, {"LockedSpeed", "2400"},
    {"LogonTime", "15:00"}, {"LogonMinute", "900"}, {"TimesOn", "1"}, {"LastDateOn", "01-01-80"},
};

// The node follows the digit in the file name: DORINFO2.DEF gives 2, DORINFO1.DEF gives 1. For a
// local caller both speeds become LOCAL, where DOOR.SYS replaces just the connect speed.
const FieldTable kDorinfoLocal = {
    {"ComPort", "0"}, {"ConnectSpeed", "LOCAL"}, {"LocalMode", "true"}, {"NodeNumber", "2"},
    {"ColorWanted", "false"}, {"LockedSpeed", "LOCAL"},
};

// DORINFO.DEF has no digit to take a node from, so the node falls back to 1.
const FieldTable kDorinfoNoNode = {{"NodeNumber", "1"}, {"UserName", "JOHN DOE"}};

const FieldTable kSfdoorsRemote = {
    {"DropFileKind", "7"}, {"UserRecord", "2"}, {"UserName", "JOHN DOE"}, {"Password", "SECRET"},
    {"FirstName", "JOHN"}, {"ConnectSpeed", "14400"}, {"ComPort", "2"}, {"MinutesLeft", "45"},
    {"AnsiOn", "true"}, {"ColorWanted", "true"}, {"SecurityLevel", "20"}, {"Uploads", "5"},
    {"Downloads", "12"}, {"TimeAllowed", "90"},
    // 33000 seconds are 9 hours 10 minutes; the logon minute stays the clock's.
    {"LogonTime", "9:10"}, {"LogonMinute", "900"}, {"ErrorCorrected", "true"}, {"NodeNumber", "3"},
    {"HomePhone", "217-555-0199"}, {"City", "SPRINGFIELD, IL"}, {"LastDateOn", "03-20-96"}, {"TimesOn", "1"},
    {"LocalDisplay", "true"},
};

// Node 0 is left as 0 here, while the CALLINFO reader raises it to 1. Code that uses the node
// number must therefore cope with 0.
const FieldTable kSfdoorsLocal = {
    {"ConnectSpeed", "LOCAL"}, {"ComPort", "0"}, {"NodeNumber", "0"}, {"AnsiOn", "false"},
    {"ErrorCorrected", "false"},
};

const FieldTable kTribbsRemote = {
    {"DropFileKind", "10"}, {"UserRecord", "2"}, {"UserName", "JOHN DOE"}, {"FirstName", "JOHN"},
    {"Password", "SECRET"}, {"SecurityLevel", "20"}, {"ExpertMode", "Y"}, {"AnsiOn", "true"},
    {"MinutesLeft", "45"}, {"HomePhone", "217-555-0199"}, {"City", "SPRINGFIELD, IL"},
    {"BirthDate", "01/02/70"}, {"NodeNumber", "3"}, {"ComPort", "2"}, {"ConnectSpeed", "14400"},
    {"LockedSpeed", "38400"}, {"ErrorCorrected", "true"}, {"LocalDisplay", "true"}, {"LogonTime", "15:00"},
    {"TimesOn", "1"}, {"LastDateOn", "01-01-80"},
};

// As with DORINFO, the locked speed becomes LOCAL together with the connect speed.
const FieldTable kTribbsLocal = {
    {"ConnectSpeed", "LOCAL"}, {"LockedSpeed", "LOCAL"}, {"ComPort", "0"}, {"AnsiOn", "false"},
};

// Logged on at 14:30 and read at 15:00: 30 minutes of the smaller limit are gone.
const FieldTable kGtuserUpper = {
    {"DropFileKind", "9"}, {"SecurityLevel", "52"}, {"FirstName", "JOHN"}, {"LastName", "DOE"},
    {"UserName", "JOHN DOE"}, {"LockedSpeed", "38400"}, {"ConnectSpeed", "14400"}, {"ColorWanted", "true"},
    {"LastDateOn", "03-15-96"}, {"LogonTime", "14:30"}, {"LogonMinute", "870"}, {"MinutesLeft", "30"},
    {"ComPort", "2"}, {"NodeNumber", "4"}, {"LocalDisplay", "true"}, {"TimesOn", "0"},
};

// A caller without a last name gets a single blank as LastName. UserName is first name, blank,
// last name, so it ends in two blanks: "JANE" + " " + " ".
const FieldTable kGtuserDigit = {
    {"SecurityLevel", "62"}, {"FirstName", "JANE"}, {"LastName", " "}, {"UserName", "JANE  "},
    {"ConnectSpeed", "2400"}, {"LockedSpeed", ""}, {"ColorWanted", "false"}, {"LastDateOn", "01-02-96"},
    {"MinutesLeft", "30"},
};

// The security level comes from the kind of character in the line: the four GTUSER tables expect 1
// for a small letter, 52 for a capital, 62 for a digit and 63 for anything else.
const FieldTable kGtuserLower = {{"SecurityLevel", "1"}, {"ConnectSpeed", "9600"}};

const FieldTable kGtuserOther = {{"SecurityLevel", "63"}, {"ConnectSpeed", "LOCAL"}, {"LocalMode", "true"}};

// Port 0 does not mean a local caller in DOOR32.SYS: LocalMode stays false and the speed stays "0"
// instead of turning into LOCAL. A handle of -1 has to survive as a negative number.
const FieldTable kDoor32Stdio = {
    {"DropFileKind", "11"}, {"Door32CommType", "0"}, {"Door32Handle", "-1"}, {"ConnectSpeed", "0"},
    {"LocalMode", "false"}, {"ComPort", "0"}, {"UserRecord", "2"}, {"UserName", "John Doe"},
    {"Alias", "The Hammer"}, {"SecurityLevel", "20"}, {"MinutesLeft", "45"}, {"AnsiOn", "true"},
    {"ColorWanted", "true"}, {"NodeNumber", "3"}, {"LogonTime", "15:00"}, {"LocalDisplay", "true"},
};

// The one speed in the file fills both ConnectSpeed and LockedSpeed. ColorWanted follows AnsiOn,
// false here and true in the telnet table.
const FieldTable kDoor32Serial = {
    {"Door32CommType", "1"}, {"Door32Handle", "5"}, {"ConnectSpeed", "38400"}, {"LockedSpeed", "38400"},
    {"AnsiOn", "false"}, {"ColorWanted", "false"},
};

const FieldTable kDoor32Telnet = {
    {"Door32CommType", "2"}, {"Door32Handle", "7"}, {"ConnectSpeed", "115200"}, {"AnsiOn", "true"},
    {"ColorWanted", "true"}, {"GraphicsMode", "3"},
};

// The drop files WWIV 5.9 writes for its caller "Jane Doe" on node 1 (fixtures/hostfiles):
// DOOR.SYS and DOOR32.SYS name the caller by the real name, DORINFO by the alias in
// capitals; DOOR32.SYS has the caller's socket on line 2 with comm type 0, and the time
// left on line 9 in seconds (480, as DOOR.SYS line 18), read as the 8 minutes they are.
const FieldTable kWwivDoor32 = {
    {"Door32CommType", "0"}, {"Door32Handle", "4"}, {"UserName", "Jane Doe"}, {"Alias", "JANE CALLER"},
    {"SecurityLevel", "10"}, {"MinutesLeft", "8"}, {"NodeNumber", "1"}, {"AnsiOn", "true"},
};
const FieldTable kWwivDoorSys = {
    {"ComPort", "1"}, {"NodeNumber", "1"}, {"UserName", "Jane Doe"}, {"MinutesLeft", "8"},
    {"SecurityLevel", "10"}, {"ColorWanted", "true"}, {"LogonTime", "10:39"},
};
// The alias stands whole in the first name and the last name is empty, so UserName keeps the
// joining blank at its end: "JANE CALLER" + " " + "".
const FieldTable kWwivDorinfo = {
    {"ComPort", "1"}, {"NodeNumber", "1"}, {"FirstName", "JANE CALLER"}, {"UserName", "JANE CALLER "},
    {"MinutesLeft", "8"}, {"SecurityLevel", "10"},
};
// Another host's 480 on line 9 is 480 minutes.
const FieldTable kDoor32OtherHost480 = {{"MinutesLeft", "480"}};

// Three of these cases copy the same folder, which holds several drop files at once, so the
// requested name alone must decide which one is read. The function at the end names each test
// after its case; GoogleTest requires such names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Wwiv, TextReader,
    ::testing::Values(ReaderCase{"Door32", "../hostfiles/wwiv", "DOOR32.SYS", kWwivDoor32},
                      ReaderCase{"DoorSys", "../hostfiles/wwiv", "DOOR.SYS", kWwivDoorSys},
                      ReaderCase{"Dorinfo", "../hostfiles/wwiv", "DORINFO1.DEF", kWwivDorinfo},
                      ReaderCase{"Door32OfAnotherHost", "door32/minutes480", "DOOR32.SYS", kDoor32OtherHost480}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A table above has no effect until a case here or in the suite before it refers to it. The case
// name becomes the last part of the test name, as in
// Fixtures/TextReader.GivesTheFieldsOfItsLines/DoorSysRemote, and can be used in a filter.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, TextReader,
    ::testing::Values(ReaderCase{"DoorSysRemote", "door_sys/remote", "DOOR.SYS", kDoorSysRemote},
                      ReaderCase{"DoorSysLocal", "door_sys/local", "DOOR.SYS", kDoorSysLocal},
                      ReaderCase{"DoorSysShort", "door_sys/short", "DOOR.SYS", kDoorSysShort},
                      ReaderCase{"UserinfoRemote", "userinfo/remote", "USERINFO.DAT", kUserinfoRemote},
                      ReaderCase{"UserinfoLocal", "userinfo/local", "USERINFO.DAT", kUserinfoLocal},
                      ReaderCase{"CallinfoRemote", "callinfo/remote", "CALLINFO.BBS", kCallinfoRemote},
                      ReaderCase{"CallinfoLocal", "callinfo/local", "CALLINFO.BBS", kCallinfoLocal},
                      ReaderCase{"CallinfoCode7", "callinfo/code7", "CALLINFO.BBS", kCallinfoCode7},
                      ReaderCase{"DorinfoRemote", "dorinfo/remote", "DORINFO1.DEF", kDorinfoRemote},
                      ReaderCase{"DorinfoLocal", "dorinfo/local", "DORINFO2.DEF", kDorinfoLocal},
                      ReaderCase{"DorinfoNoNode", "dorinfo/nonode", "DORINFO.DEF", kDorinfoNoNode},
                      ReaderCase{"SfdoorsRemote", "sfdoors/remote", "SFDOORS.DAT", kSfdoorsRemote},
                      ReaderCase{"SfdoorsLocal", "sfdoors/local", "SFDOORS.DAT", kSfdoorsLocal},
                      ReaderCase{"TribbsRemote", "tribbs/remote", "TRIBBS.SYS", kTribbsRemote},
                      ReaderCase{"TribbsLocal", "tribbs/local", "TRIBBS.SYS", kTribbsLocal},
                      ReaderCase{"GtuserCapital", "gtuser/upper", "GTUSER.BBS", kGtuserUpper},
                      ReaderCase{"GtuserDigit", "gtuser/digit", "GTUSER.BBS", kGtuserDigit},
                      ReaderCase{"GtuserSmallLetter", "gtuser/lower", "GTUSER.BBS", kGtuserLower},
                      ReaderCase{"GtuserOther", "gtuser/other", "GTUSER.BBS", kGtuserOther},
                      ReaderCase{"Door32Stdio", "door32/stdio", "DOOR32.SYS", kDoor32Stdio},
                      ReaderCase{"Door32SerialLowerCaseName", "door32/serial", "DOOR32.SYS", kDoor32Serial},
                      ReaderCase{"Door32Telnet", "door32/telnet", "DOOR32.SYS", kDoor32Telnet}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// The port text of DOOR.SYS line 1, CALLINFO.BBS line 29 and DORINFO line 4.
TEST(PortRule, OnlyPortsOneToFifteenOpenALine) {
  struct Case {
    const char* port;
    int comPort;
    bool local;
  };
  // The COM prefix and the trailing colon are both optional. Anything outside 1 to 15 gives port 0
  // and a local caller, including COM99999999999: its number does not fit an int and must fall
  // back to 0 instead of raising an overflow.
  const Case cases[] = {
      {"COM1:", 1, false}, {"COM15", 15, false}, {"COM0:", 0, true}, {"COM16", 0, true}, {"COMX", 0, true},
      {"", 0, true},       {"1", 1, false},      {"2:", 2, false},   {"0", 0, true},     {"COM99999999999", 0, true},
  };
  for (const auto& c : cases) {
    // The vector has the full number of lines, all empty, so the parser can index any of them;
    // just the port and the speed are filled in.
    std::vector<std::string> lines(dropfiles::kDoorSysLines);
    lines[0] = c.port;
    lines[1] = "2400";
    CallerSession s;
    dropfiles::parseDoorSys(lines, testContext(), s);
    EXPECT_EQ(s.ComPort, c.comPort) << c.port;
    EXPECT_EQ(s.LocalMode, c.local) << c.port;
    EXPECT_EQ(s.ConnectSpeed, c.local ? "LOCAL" : "2400") << c.port;
    // The port text itself is kept as read, even when the port number falls back to 0.
    EXPECT_EQ(s.ComPortName, c.port) << c.port;
  }
}

// Two lines are all the input: the texts after them read as empty and the numbers as 0, without an
// error. The kind is expected to be 11 although readDropFile is not involved, so parseTextDropFile
// has to set it.
TEST(Door32Reader, MissingLinesReadAsEmpty) {
  CallerSession s;
  dropfiles::parseTextDropFile(session::kDoor32Sys, "2\r\n7\r\n", testContext(), s);
  expectFields(s, {{"Door32CommType", "2"}, {"Door32Handle", "7"}, {"ConnectSpeed", ""}, {"UserName", ""},
                   {"SecurityLevel", "0"}, {"NodeNumber", "0"}, {"AnsiOn", "false"}, {"DropFileKind", "11"}});
}

TEST(CallinfoReader, NodeZeroIsRaisedToOne) {
  std::vector<std::string> lines(dropfiles::kCallinfoBbsLines);
  lines[34] = "0";
  CallerSession s;
  dropfiles::parseCallinfoBbs(lines, s);
  EXPECT_EQ(s.NodeNumber, 1);
}

TEST(GtuserReader, MinutesLeftCountAcrossMidnight) {
  auto context = testContext();
  // The clock reads 00:05, earlier than the logon at 23:50. A plain difference is 5 - 1430 = -1425
  // minutes; adding a day of 1440 gives the 15 minutes that really passed. The limits on the line
  // are 60 and 90, and the smaller one counts.
  context.now.hour = 0;
  context.now.minute = 5;
  CallerSession s;
  dropfiles::parseGtuserBbs("A JOHN DOE 12345 2400 ANSI 03-15-96 60 90 23:50", context, s);
  EXPECT_EQ(s.MinutesLeft, 45);  // 60 less the 15 minutes since 23:50
}

TEST(GtuserReader, ALineWithoutItsFieldsIsAnIllegalFunctionCall) {
  // Each line breaks off before a field the parser needs; the longest one still lacks the date,
  // both limits and the logon time.
  for (const char* line : {"", "A", "A JOHN", "A JOHN DOE 1 2400 ANSI"}) {
    CallerSession s;
    try {
      dropfiles::parseGtuserBbs(line, testContext(), s);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining lines are still
      // tried.
      ADD_FAILURE() << '"' << line << "\" read without error";
    } catch (const platform::DoorError& e) {
      EXPECT_EQ(e.code(), platform::errc::kIllegalFunctionCall) << line;
    }
  }
}

TEST(TextReaders, NumbersTooLargeForTheirFieldStopTheDoorButKeptOnesDoNot) {
  std::vector<std::string> lines(dropfiles::kDoorSysLines);
  // Lines that are merely carried back are kept as text and never converted, so their size does
  // not matter. Turning such a line into a number would make a drop file with large totals stop
  // the door.
  lines[47] = "2000000000";  // total K uploaded: carried back only
  lines[2] = "99999";        // data bits: carried back only
  CallerSession s;
  dropfiles::parseDoorSys(lines, testContext(), s);
  EXPECT_EQ(s.keptLines[47], "2000000000");
  EXPECT_EQ(s.keptLines[2], "99999");

  lines[18] = "40000";  // minutes left: the door uses it
  try {
    dropfiles::parseDoorSys(lines, testContext(), s);
    ADD_FAILURE() << "minutes left of 40000 read without error";
  } catch (const platform::DoorError& e) {
    EXPECT_EQ(e.code(), platform::errc::kOverflow);
  }
}

TEST(TextReaders, AcceptLfEndingsAndStopAtCtrlZ) {
  CallerSession s;
  dropfiles::parseTextDropFile(session::kTribbsSys, "7\nJOHN DOE\r\nSECRET\n20\x1a\nignored\n", testContext(), s);
  EXPECT_EQ(s.UserRecord, 7);
  EXPECT_EQ(s.UserName, "JOHN DOE");
  EXPECT_EQ(s.SecurityLevel, 20);
  EXPECT_EQ(s.ExpertMode, "");
}

struct MissingCase {
  const char* file;
  int location;
};

TEST(TextReaders, AMissingDropFileIsReportedWithTheReadersLocation) {
  const MissingCase cases[] = {
      {"DOOR.SYS", 30},   {"CALLINFO.BBS", 20}, {"DORINFO1.DEF", 40}, {"SFDOORS.DAT", 120}, {"TRIBBS.SYS", 73},
      {"GTUSER.BBS", 45}, {"DOOR32.SYS", 35},   {"PCBOARD.SYS", 50},  {"USERS.SYS", 50},
      {"USERINFO.DAT", 30},  // its DOOR.SYS is looked for first
  };
  for (const auto& c : cases) {
    // A fresh, empty directory for each case, so no file left by another case can be found.
    TempDir dir;
    CallerSession s = sessionFor(dir, c.file);
    try {
      dropfiles::readDropFile(s, testContext());
      ADD_FAILURE() << c.file << " read without error";
    } catch (const dropfiles::MissingDropFile& e) {
      EXPECT_EQ(e.code(), platform::errc::kFileNotFound) << c.file;
      EXPECT_EQ(e.location(), c.location) << c.file;
    }
    // The kind has to be set before the file is opened, so that a session whose read failed still
    // tells which drop file was wanted.
    EXPECT_EQ(s.DropFileKind, dropfiles::dropFileKindOf(c.file)) << c.file;
  }
  // USERINFO.DAT itself missing, with its DOOR.SYS in place.
  TempDir dir;
  copyFixture(dir, "door_sys/remote");
  CallerSession s = sessionFor(dir, "USERINFO.DAT");
  try {
    dropfiles::readDropFile(s, testContext());
    ADD_FAILURE() << "USERINFO.DAT read without error";
  } catch (const dropfiles::MissingDropFile& e) {
    // 75 rather than 30 shows that the DOOR.SYS was found and the second read is the one that
    // failed.
    EXPECT_EQ(e.location(), 75);
  }
}

TEST(DropFileKind, IsChosenByTheEndOfThePathInTheDoorsOrder) {
  // The name is matched without regard to case, as door32.sys shows. DORINFO takes at most one
  // digit, so DORINFO10.DEF is not recognised and gives 0, as do CHAIN.TXT and an empty path.
  const std::pair<const char*, int16_t> cases[] = {
      {"/BBS/PCBOARD.SYS", 1},      {"/BBS/USERS.SYS", 2},      {"/BBS/DOOR.SYS", 3},
      {"/BBS/DOOR32.SYS", 11},      {"/BBS/door32.sys", 11},    {"/BBS/CALLINFO.BBS", 4},
      {"/BBS/DORINFO1.DEF", 6},     {"/BBS/DORINFO.DEF", 6},    {"/BBS/SFDOORS.DAT", 7},
      {"/BBS/USERINFO.DAT", 8},     {"/BBS/GTUSER.BBS", 9},     {"/BBS/TRIBBS.SYS", 10},
      {"/BBS/NODE1/CHAIN.TXT", 0},  {"", 0},                    {"/BBS/DORINFO10.DEF", 0},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(dropfiles::dropFileKindOf(path), kind) << path;
}

}  // namespace
}  // namespace grapplon::testing
