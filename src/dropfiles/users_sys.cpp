// USERS.SYS, the user record PCBoard prepares for outside programs: record 1 in its
// 258-byte form, or the 285-byte form (with the alias) from header version 1500 on. The
// write-back keeps the form that was read and the file's length.
#include <cstdio>

#include "dropfiles/binary_fields.h"
#include "dropfiles/day_number.h"
#include "dropfiles/formats.h"
#include "dropfiles/numbers.h"
#include "platform/errors.h"

namespace grapplon::dropfiles {
namespace {

using namespace binary;

// Zero-based byte offsets into the record; the widths stand in the calls that use them. The fields
// lie end to end from the name on: 40 + 26 = 66 for the city, 66 + 25 = 91 for the password, 91 +
// 13 = 104 for the data phone.
constexpr size_t kVersion = 0, kWrittenFlag = 39, kName = 40, kCity = 66, kPassword = 91, kDataPhone = 104;
constexpr size_t kHomePhone = 118, kTimeText = 134, kExpert = 140, kProtocol = 141, kSecurity = 145;
constexpr size_t kTimesOn = 147, kPageLength = 149, kUploads = 150, kDownloads = 152, kComment = 158;
constexpr size_t kElapsed = 220, kExpirationDay = 222, kZeroLong = 250, kZeroBytes = 254;
// Both lie past the 258-byte form, so they may be touched only once the long form is established;
// 259 + 26 ends the record at 285.
constexpr size_t kAliasFlag = 258, kAlias = 259;

}  // namespace

void parseUsersSys(std::string_view file, session::CallerSession& s) {
  if (file.size() < kUsersSysShortSize) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "USERS.SYS is shorter than its record");
  }
  s.UsersSysVersion = getInt16(file, kVersion);
  // Version and length must both agree. A version 1500 file cut to 270 bytes is taken as the short
  // form, which keeps the alias reads inside the buffer.
  bool longForm = s.UsersSysVersion >= kUsersSysLongVersion && file.size() >= kUsersSysLongSize;
  s.UsersSysRecordSize = static_cast<int16_t>(longForm ? kUsersSysLongSize : kUsersSysShortSize);
  // Kept whole, since formatUsersSys patches a copy of these bytes rather than building a record.
  s.keptUsersSys = std::string(file);

  s.UserName = getZeroPaddedText(file, kName, 26);
  s.City = getZeroPaddedText(file, kCity, 25);
  s.Password = getZeroPaddedText(file, kPassword, 13);
  s.DataPhone = getText(file, kDataPhone, 14);
  s.HomePhone = getText(file, kHomePhone, 14);
  s.ExpertMode = getByte(file, kExpert) == 1 ? "Y" : "N";
  s.Protocol = getRaw(file, kProtocol, 1);
  s.SecurityLevel = getInt16(file, kSecurity);
  s.TimesOn = getInt16(file, kTimesOn);
  s.PageLength = getByte(file, kPageLength);
  s.Uploads = getInt16(file, kUploads);
  s.Downloads = getInt16(file, kDownloads);
  s.Comment = getZeroPaddedText(file, kComment, 31);
  // In the short form the session's alias stays as it was; a '0' character in the flag empties it.
  if (longForm) s.Alias = getRaw(file, kAliasFlag, 1) != "0" ? getZeroPaddedText(file, kAlias, 26) : "";
}

// Fields not written below, such as name, password and phones, go back exactly as read.
std::string formatUsersSys(const session::CallerSession& s, const platform::CivilTime& now) {
  std::string out = s.keptUsersSys;
  if (out.size() < kUsersSysShortSize || static_cast<size_t>(s.UsersSysRecordSize) > out.size()) {
    throw platform::DoorError(platform::errc::kInputPastEnd, 50, "no USERS.SYS record was read");
  }
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour % 100, now.minute % 100);
  putByte(out, kWrittenFlag, 1);
  putText(out, kTimeText, 6, time);
  putText(out, kProtocol, 1, s.Protocol);
  putInt16(out, kSecurity, toInteger(s.SecurityLevel));
  putByte(out, kPageLength, static_cast<uint8_t>(s.PageLength));
  putInt16(out, kUploads, toInteger(s.Uploads));
  putInt16(out, kDownloads, toInteger(s.Downloads));
  if (s.UsersSysRecordSize == static_cast<int16_t>(kUsersSysLongSize)) putText(out, kAlias, 26, s.Alias);
  // The base is read from the fresh copy, so calling this twice does not add TimeAdjust twice.
  putInt16(out, kElapsed, toInteger(static_cast<double>(getInt16(out, kElapsed)) + s.TimeAdjust));
  // A day number past 32767 (any day from 1990) fills the field's 16 bits unsigned, as
  // PCBoard stores it.
  putInt16(out, kExpirationDay, dayNumberOfYymmdd(s.ExpirationDate));
  putInt32(out, kZeroLong, 0);
  putInt32(out, kZeroBytes, 0);
  return out;
}

}  // namespace grapplon::dropfiles
