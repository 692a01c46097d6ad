// PCBoard's node record PCBOARD.SYS (128 bytes) and its user file (400-byte records):
// reading their fields and putting the door's values back into the bytes as read.
// Every byte the door does not name goes back as it was.
#include <algorithm>

#include "dropfiles/binary_fields.h"
#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "dropfiles/text_fields.h"
#include "platform/errors.h"

namespace grapplon::dropfiles {
namespace {

using namespace binary;

// PCBOARD.SYS offsets.
constexpr size_t kDisplayOn = 0, kPrinterOn = 2, kPageBell = 4, kCallerAlarm = 6, kSysopNext = 8;
constexpr size_t kErrorCorrected = 9, kGraphics = 11, kNodeChat = 12, kLockedSpeed = 13, kConnectSpeed = 18;
// Offsets count from 0, and the lengths used with them close the gaps: the first name starts at 25
// and takes 15 bytes up to the password at 40, whose 12 bytes end at the logon minute at 52.
constexpr size_t kUserRecordNo = 23, kFirstName = 25, kPassword = 40, kLogonMinute = 52, kMinutesUsed = 54;
constexpr size_t kLogonTime = 56, kTimeAllowed = 61, kKAllowed = 63, kLanguage = 80, kFullName = 84;
constexpr size_t kMinutesLeft = 109, kNodeNumber = 111, kPortDigit = 125;

// User-file record offsets.
constexpr size_t kCity = 25, kDataPhone = 61, kHomePhone = 74, kLastDateOn = 87, kExpertMode = 98;
constexpr size_t kProtocol = 99, kLastNewFiles = 101, kSecurity = 107, kTimesOn = 108, kPageLength = 110;
constexpr size_t kUploads = 111, kDownloads = 113, kComment = 123, kExpiration = 185;

// Both texts are two characters wide, so that they fill the two-byte flag. The reader takes
// exactly "-1" as on and anything else as off.
std::string toggle(bool on) { return on ? "-1" : " 0"; }

// A one-byte field holds 0..255; a level raised or lowered past that is written at the
// nearest end rather than lost.
uint8_t clampByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

// Returns false when the record holds no connect speed; by then only keptBytes and the two speeds
// have been set. Without `ownFile` the password, minutes used, language and full name are left as
// the session already had them.
bool parsePcboardSys(std::string_view file, bool ownFile, session::CallerSession& s) {
  // Checked before any offset is used; the last field read is the port digit at 125. A longer file
  // is accepted.
  if (file.size() < kPcboardSysSize) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "PCBOARD.SYS is shorter than its record");
  }
  // The whole file is kept, because formatPcboardSys starts from these bytes and overwrites only
  // its own fields.
  s.keptBytes = std::string(file);
  s.ConnectSpeed = upper(getText(file, kConnectSpeed, 5));
  s.LockedSpeed = getText(file, kLockedSpeed, 5);
  if (s.ConnectSpeed.empty()) return false;

  s.LocalDisplay = getRaw(file, kDisplayOn, 2) == "-1";
  s.PrinterOn = getRaw(file, kPrinterOn, 2) == "-1";
  s.PageBell = getRaw(file, kPageBell, 2) == "-1";
  s.CallerAlarm = getRaw(file, kCallerAlarm, 2) == "-1";
  s.SysopNext = getText(file, kSysopNext, 1);
  s.ErrorCorrected = getRaw(file, kErrorCorrected, 2) == "-1";
  s.ColorWanted = getRaw(file, kGraphics, 1) == "Y";
  // Reduced to two values: any byte other than "Y" becomes "N", and that is what formatPcboardSys
  // writes back.
  s.GraphicsMode = s.ColorWanted ? "Y" : "N";
  s.NodeChat = getRaw(file, kNodeChat, 1);
  s.UserRecord = getInt16(file, kUserRecordNo);
  s.FirstName = getText(file, kFirstName, 15);
  if (ownFile) s.Password = getText(file, kPassword, 12);
  s.LogonMinute = getInt16(file, kLogonMinute);
  if (ownFile) s.MinutesUsed = getInt16(file, kMinutesUsed);
  s.LogonTime = getRaw(file, kLogonTime, 5);
  s.TimeAllowed = getInt16(file, kTimeAllowed);
  // The file counts in K: 100 becomes 102400 bytes. The largest 16-bit count, 32767, gives
  // 33553408, which still fits 32 bits.
  s.BytesAllowed = int32_t{getInt16(file, kKAllowed)} * 1024;
  if (ownFile) s.LanguageExt = getRaw(file, kLanguage, 4);
  if (ownFile) s.UserName = getText(file, kFullName, 25);
  s.MinutesLeft = getInt16(file, kMinutesLeft);
  s.NodeNumber = getByte(file, kNodeNumber);
  // A character that is not a digit reads as port 0, since readInteger gives 0 for a text without
  // digits.
  s.ComPort = readInteger(getRaw(file, kPortDigit, 1));
  return true;
}

// Needs a session that parsePcboardSys has filled, as the kept bytes are the base of the result.
// The time left is taken from MinutesLeftNow, not from the MinutesLeft that was read.
std::string formatPcboardSys(const session::CallerSession& s, bool ownFile) {
  std::string rec = s.keptBytes;
  if (rec.size() < kPcboardSysSize) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "no PCBOARD.SYS record was read");
  }
  putText(rec, kDisplayOn, 2, toggle(s.LocalDisplay));
  putText(rec, kPrinterOn, 2, toggle(s.PrinterOn));
  putText(rec, kPageBell, 2, toggle(s.PageBell));
  putText(rec, kCallerAlarm, 2, toggle(s.CallerAlarm));
  putInt16(rec, kMinutesLeft, s.MinutesLeftNow);
  // Back from bytes to K, so 102400 gives 100. More than 32767 K raises Overflow instead of
  // wrapping round in the 16-bit field.
  putInt16(rec, kKAllowed, toInteger(s.BytesAllowed / 1024));
  putInt16(rec, kMinutesUsed, s.MinutesUsed);
  putText(rec, kGraphics, 1, s.GraphicsMode);
  putText(rec, kSysopNext, 1, s.SysopNext);
  putText(rec, kNodeChat, 1, s.NodeChat);
  // Follows the same condition as the reading: without `ownFile` the language was not taken from
  // this record, so its kept bytes stay.
  if (ownFile) putText(rec, kLanguage, 4, s.LanguageExt);
  return rec;
}

// Without `allFields` only the date last on and the expiration date are taken, and the other
// session fields keep their values. The 400 bytes are kept in either case, for formatUserRecord.
void parseUserRecord(std::string_view rec, bool allFields, session::CallerSession& s) {
  if (rec.size() < kUserRecordSize) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "user record is shorter than 400 bytes");
  }
  s.keptUserRecord = std::string(rec.substr(0, kUserRecordSize));
  if (allFields) {
    s.City = getText(rec, kCity, 24);
    s.DataPhone = getText(rec, kDataPhone, 13);
    s.HomePhone = getText(rec, kHomePhone, 13);
  }
  // yymmdd, held as mm-dd-yy.
  std::string yymmdd = getText(rec, kLastDateOn, 6);
  // "950314" is cut into "03", "14" and "95" and held as "03-14-95". textPart gives nothing past
  // the end, so an empty date becomes "--" rather than an error.
  s.LastDateOn = std::string(textPart(yymmdd, 2, 2)) + "-" + std::string(textPart(yymmdd, 4, 2)) + "-" +
                 std::string(textPart(yymmdd, 0, 2));
  if (allFields) {
    s.ExpertMode = getRaw(rec, kExpertMode, 1);
    s.Protocol = getRaw(rec, kProtocol, 1);
    s.SecurityLevel = getByte(rec, kSecurity);
    s.TimesOn = getInt16(rec, kTimesOn);
    s.PageLength = getByte(rec, kPageLength);
    s.Uploads = getInt16(rec, kUploads);
    s.Downloads = getInt16(rec, kDownloads);
    s.Comment = getRaw(rec, kComment, 30);
  }
  s.ExpirationDate = getRaw(rec, kExpiration, 6);
}

// Changes `rec`, not the copy kept by parseUserRecord, so bytes not named here stay as `rec` has
// them. If `rec` is freshly read, what another node changed in those bytes since then survives.
// Both records must be full size, because the kept one is read below.
std::string formatUserRecord(std::string rec, const session::CallerSession& s) {
  if (rec.size() < kUserRecordSize || s.keptUserRecord.size() < kUserRecordSize) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "user record is shorter than 400 bytes");
  }
  putText(rec, kCity, 24, s.City);
  putText(rec, kDataPhone, 13, s.DataPhone);
  putText(rec, kHomePhone, 13, s.HomePhone);
  putText(rec, kExpertMode, 1, s.ExpertMode);
  putText(rec, kProtocol, 1, s.Protocol);
  // These six bytes come from the copy made at reading and replace whatever `rec` holds there now.
  putText(rec, kLastNewFiles, 6, getRaw(s.keptUserRecord, kLastNewFiles, 6));
  putByte(rec, kSecurity, clampByte(s.SecurityLevel));
  putInt16(rec, kTimesOn, s.TimesOn);
  putByte(rec, kPageLength, clampByte(s.PageLength));
  // Unlike the one-byte fields, these counts are not clamped: one above 32767 raises Overflow and
  // no record is returned.
  putInt16(rec, kUploads, toInteger(s.Uploads));
  putInt16(rec, kDownloads, toInteger(s.Downloads));
  putText(rec, kComment, 30, s.Comment);
  putText(rec, kExpiration, 6, s.ExpirationDate);
  // mm-dd-yy back to yymmdd.
  const std::string& d = s.LastDateOn;
  // The reverse of the cut in parseUserRecord: from "03-14-95", index 6 gives "95", index 0 "03"
  // and index 3 "14", which makes "950314".
  putText(rec, kLastDateOn, 6,
          std::string(textPart(d, 6, 2)) + std::string(textPart(d, 0, 2)) + std::string(textPart(d, 3, 2)));
  return rec;
}

}  // namespace grapplon::dropfiles
