// A whole 52-line DOOR.SYS as a BBS writes it, for tests that start the door from its
// configuration and drop file. Only the fields the tests vary are parameters.
#pragma once

#include <string>
#include <vector>

namespace grapplon::testing {

struct DoorSysFields {
  std::string port = "COM1:";  // line 1; "COM0:" or "LOCAL" is a local logon
  std::string speed = "38400";
  int node = 1;                 // line 4
  std::string userName = "Joe Caller";
  int minutesLeft = 60;         // line 19
  bool localDisplay = true;     // line 6
  std::string graphics = "GR";  // line 20
};

inline std::vector<std::string> doorSysLines(const DoorSysFields& f = {}) {
  return {f.port,
          f.speed,
          "8",
          std::to_string(f.node),
          f.speed,
          f.localDisplay ? "Y" : "N",
          "N",
          "N",
          "N",
          f.userName,
          "Springfield",
          "555-1212",
          "555-1313",
          "SECRET",
          "10",
          "5",
          "03/14/96",
          std::to_string(f.minutesLeft * 60),
          std::to_string(f.minutesLeft),
          f.graphics,
          "23",
          "N",
          "1,2,3",
          "1",
          "12/31/99",
          "7",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "01/01/70",
          "/bbs",
          "/bbs/msgs",
          "Sysop Name",
          "Joey",
          "00:00",
          "Y",
          "Y",
          "Y",
          "7",
          "0",
          "03/14/96",
          "10:00",
          "09:00",
          "9999",
          "0",
          "0",
          "0",
          "A comment",
          "0",
          "0"};
}

inline std::string doorSysText(const DoorSysFields& f = {}) {
  std::string text;
  for (const auto& line : doorSysLines(f)) text += line + "\r\n";
  return text;
}

// The configuration file of a door whose drop file is `dropFile`.
inline std::string doorConfig(const std::string& dropFile, const std::string& bbsName = "Test BBS") {
  return dropFile + "\r\n" + bbsName + "\r\nSam\r\nSysop\r\n";
}

}  // namespace grapplon::testing
