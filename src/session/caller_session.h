// Everything known about the caller, the line and the BBS for this run: filled once at
// start-up (a local session, or the reader of the drop file), changed in a few fields
// during the session, and written back to the drop file at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grapplon::session {

// Which drop file was read; selects the writer at the end of the session.
enum DropFileKindValue : int16_t {
  kNoDropFile = 0,
  kPcboardSys = 1,
  kUsersSys = 2,
  kDoorSys = 3,
  kCallinfoBbs = 4,
  kDorinfo = 6,
  kSfdoorsDat = 7,
  kUserinfoDat = 8,
  kGtuserBbs = 9,
  kTribbsSys = 10,
  kDoor32Sys = 11,
};

struct CallerSession {
  // Caller identity
  std::string UserName, FirstName, LastName, Alias, City, Password;
  std::string HomePhone, DataPhone, BirthDate;
  int16_t UserRecord = 0;
  int32_t SecurityLevel = 0;
  std::string ExpertMode, Protocol, Comment, ExpirationDate;
  int16_t PageLength = 0;
  int16_t TimesOn = 0;
  std::string LastDateOn;
  int32_t Uploads = 0, Downloads = 0;

  // Line and node
  int16_t ComPort = 0;
  std::string ComPortName;
  std::string ConnectSpeed, LockedSpeed;
  int16_t NodeNumber = 0;
  bool LocalMode = false;
  bool ErrorCorrected = false;

  // Time
  int16_t MinutesLeft = 0;
  std::string LogonTime;
  int16_t LogonMinute = 0;
  int16_t DoorStartMinute = 0;
  int16_t MinutesInDoor = 0;
  int16_t MinutesUsed = 0;
  int16_t TimeAdjust = 0;
  int16_t MinutesLeftNow = 0;
  int16_t TimeAllowed = 0;

  // Terminal and local screen
  bool ColorWanted = false;
  bool AnsiOn = false;
  std::string GraphicsMode;
  bool LocalDisplay = false;
  bool PrinterOn = false, PageBell = false, CallerAlarm = false;

  // Drop-file bookkeeping
  std::string DropFilePath;
  int16_t DropFileKind = kNoDropFile;
  std::string DoorTitle;
  std::string DoorVersion;
  std::string UsersFilePath;
  int16_t UsersSysVersion = 0;
  std::string SysopNext, NodeChat, LanguageExt;
  int32_t BytesAllowed = 0;

  // DOOR32.SYS: how the caller's line was handed over (0 local, 1 serial, 2 telnet) and
  // the inherited descriptor.
  int16_t Door32CommType = 0;
  int32_t Door32Handle = -1;

  // Values a reader keeps only so that the writer of the same format can put them back:
  // the lines of a text drop file as read (element 0 is line 1; a kept number is held
  // as the decimal text of the number read), and the bytes of PCBOARD.SYS as read.
  std::vector<std::string> keptLines;
  std::string keptBytes;

  // DOOR.SYS line 41, the caller's default colour (carried back only).
  int32_t DefaultColor = 0;
  // PCBoard: the user-file record as read (empty when none was read: a PCBOARD.SYS with
  // a blank connect speed), the whole USERS.SYS file as read, and the size of the
  // USERS.SYS record in the form that was read (258 or 285).
  std::string keptUserRecord;
  std::string keptUsersSys;
  int16_t UsersSysRecordSize = 0;
};

}  // namespace grapplon::session
