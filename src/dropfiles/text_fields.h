// Small pieces shared by the text drop-file readers and writers: splitting a file into
// its numbered lines, trimming, the logon-time rule, the port rule and line output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/caller_session.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace grapplon::dropfiles {

// Letter case and blanks, as everywhere in the door (platform/text.h).
using platform::equalsIgnoringCase;
using platform::trimBlanks;
using platform::upper;
using platform::withoutLeadingBlanks;
using platform::withoutTrailingBlanks;
// Up to `count` characters of `text` from index `from` (0-based); empty past the end.
std::string_view textPart(std::string_view text, size_t from, size_t count = std::string_view::npos);
// The last `count` characters (all of them when shorter).
std::string_view lastChars(std::string_view text, size_t count);

// The first `count` lines of a drop file's text (CR LF, LF or CR endings; a Ctrl-Z ends
// the text as it does on DOS), each trimmed of blanks when `trim`; missing lines are
// empty. Element 0 is line 1.
std::vector<std::string> dropFileLines(std::string_view content, size_t count, bool trim);
// The lines, each ended by CR LF.
std::string joinLines(const std::vector<std::string>& lines);

// Sets LogonTime and LogonMinute = hours × 60 + minutes, read from the first two and the
// last two characters of the text.
void setLogonTime(session::CallerSession& session, std::string logonTime);
// LogonTime = the clock's hh:mm, LogonMinute from it.
void setLogonFromClock(session::CallerSession& session, const platform::CivilTime& now);
// Today as mm-dd-yy.
std::string todayMmDdYy(const platform::CivilTime& now);

// The port rule of DOOR.SYS, CALLINFO.BBS and DORINFO: the port number is the number
// after the first three characters of the port text ("COM1:" gives 1), or of the whole
// text when it is a bare number ("1"). Outside 1..15 the session is local (ComPort 0,
// LocalMode set, ConnectSpeed "LOCAL"); within it ComPort is the number, and with
// `clearLocal` LocalMode is cleared.
void applyPortRule(session::CallerSession& session, std::string_view portText, bool clearLocal);

inline std::string yesNo(bool flag) { return flag ? "Y" : "N"; }

}  // namespace grapplon::dropfiles
