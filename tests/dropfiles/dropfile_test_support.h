// Helpers for the drop-file tests: a fixture folder copied into a temporary directory
// (with the folder's path put into PCBOARD.DAT's line 29), the session fields as named
// texts for table comparisons, the changes a session makes, and a line-by-line diff.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/caller_session.h"
#include "dropfiles/drop_file.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {

// 20 March 1996, 15:00:00.
inline dropfiles::DropFileContext testContext(const platform::Environment* env = nullptr) {
  dropfiles::DropFileContext context;
  context.now = platform::CivilTime{1996, 3, 20, 15, 0, 0, 0.0};
  context.env = env;
  return context;
}

// The files of fixtures/dropfiles/<folder> copied into `dir`.
inline void copyFixture(const TempDir& dir, const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(fixture("dropfiles/" + folder))) {
    std::string content = *platform::readWholeFile(entry.path());
    std::string name = entry.path().filename().string();
    if (name == "PCBOARD.DAT") {
      size_t at = content.find("@DIR@");
      if (at != std::string::npos) content.replace(at, 5, dir.path().string());
    }
    dir.write(name, content);
  }
}

// A session whose drop-file path is `dir`/`name`, written in capitals as the door's
// configuration gives it.
inline session::CallerSession sessionFor(const TempDir& dir, const std::string& name) {
  session::CallerSession session;
  std::string path = (dir.path() / name).string();
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  session.DropFilePath = path;
  return session;
}

// Every field of the session as text, by its name.
inline std::map<std::string, std::string> fieldsOf(const session::CallerSession& s) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto n = [](long long v) { return std::to_string(v); };
  return {
      {"UserName", s.UserName}, {"FirstName", s.FirstName}, {"LastName", s.LastName}, {"Alias", s.Alias},
      {"City", s.City}, {"Password", s.Password}, {"HomePhone", s.HomePhone}, {"DataPhone", s.DataPhone},
      {"BirthDate", s.BirthDate}, {"UserRecord", n(s.UserRecord)}, {"SecurityLevel", n(s.SecurityLevel)},
      {"ExpertMode", s.ExpertMode}, {"Protocol", s.Protocol}, {"Comment", s.Comment},
      {"ExpirationDate", s.ExpirationDate}, {"PageLength", n(s.PageLength)}, {"TimesOn", n(s.TimesOn)},
      {"LastDateOn", s.LastDateOn}, {"Uploads", n(s.Uploads)}, {"Downloads", n(s.Downloads)},
      {"ComPort", n(s.ComPort)}, {"ComPortName", s.ComPortName}, {"ConnectSpeed", s.ConnectSpeed},
      {"LockedSpeed", s.LockedSpeed}, {"NodeNumber", n(s.NodeNumber)}, {"LocalMode", b(s.LocalMode)},
      {"ErrorCorrected", b(s.ErrorCorrected)}, {"MinutesLeft", n(s.MinutesLeft)}, {"LogonTime", s.LogonTime},
      {"LogonMinute", n(s.LogonMinute)}, {"MinutesUsed", n(s.MinutesUsed)}, {"TimeAllowed", n(s.TimeAllowed)},
      {"ColorWanted", b(s.ColorWanted)}, {"AnsiOn", b(s.AnsiOn)}, {"GraphicsMode", s.GraphicsMode},
      {"LocalDisplay", b(s.LocalDisplay)}, {"PrinterOn", b(s.PrinterOn)}, {"PageBell", b(s.PageBell)},
      {"CallerAlarm", b(s.CallerAlarm)}, {"DropFileKind", n(s.DropFileKind)},
      {"UsersSysVersion", n(s.UsersSysVersion)}, {"SysopNext", s.SysopNext}, {"NodeChat", s.NodeChat},
      {"LanguageExt", s.LanguageExt}, {"BytesAllowed", n(s.BytesAllowed)},
      {"Door32CommType", n(s.Door32CommType)}, {"Door32Handle", n(s.Door32Handle)},
      {"DefaultColor", n(s.DefaultColor)},
  };
}

using FieldTable = std::vector<std::pair<std::string, std::string>>;

// Each named field has the expected text; every mismatch is reported by name.
inline void expectFields(const session::CallerSession& s, const FieldTable& expected) {
  auto actual = fieldsOf(s);
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(actual.count(name)) << "no field " << name;
    EXPECT_EQ(actual[name], value) << "field " << name;
  }
}

// What a session changes before the drop file is written back: the sysop raised the
// level twice, time went by (40 minutes since the logon), and the three BBS toggles and
// the display were flipped.
inline void changeAsSessionDoes(session::CallerSession& s, int16_t minutesLeftNow) {
  s.SecurityLevel += 2;
  s.MinutesLeftNow = minutesLeftNow;
  s.MinutesUsed = 40;
  s.PrinterOn = !s.PrinterOn;
  s.PageBell = !s.PageBell;
  s.CallerAlarm = !s.CallerAlarm;
  s.LocalDisplay = !s.LocalDisplay;
}

// The line numbers (1-based) at which two texts differ, a missing line counting as a
// difference.
inline std::set<int> differingLines(const std::string& before, const std::string& after) {
  auto a = platform::splitLines(before), b = platform::splitLines(after);
  std::set<int> out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.insert(static_cast<int>(i + 1));
  }
  return out;
}

// The byte offsets at which two byte strings differ.
inline std::set<size_t> differingBytes(const std::string& before, const std::string& after) {
  std::set<size_t> out;
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    if (i >= before.size() || i >= after.size() || before[i] != after[i]) out.insert(i);
  }
  return out;
}

// The offsets from `at` for `width` bytes.
inline std::set<size_t> range(size_t at, size_t width) {
  std::set<size_t> out;
  for (size_t i = 0; i < width; ++i) out.insert(at + i);
  return out;
}

}  // namespace grapplon::testing
