// The readers and writers of every drop-file format, pure over the file's text or bytes:
// a reader applies what its file says to the session, a writer returns the whole new
// file. No file access and no clock here (the time of day comes in the context); the
// files themselves are read and replaced in drop_file.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/caller_session.h"
#include "dropfiles/drop_file.h"

namespace grapplon::dropfiles {

// Number of lines each text format reads.
inline constexpr size_t kDoorSysLines = 52;
inline constexpr size_t kUserinfoDatLines = 19;
inline constexpr size_t kCallinfoBbsLines = 36;
inline constexpr size_t kDorinfoLines = 13;
inline constexpr size_t kSfdoorsDatLines = 33;
inline constexpr size_t kTribbsSysLines = 18;
inline constexpr size_t kDoor32SysLines = 11;

// Text formats. `lines` are the file's lines as dropFileLines gives them (trimmed for
// every format but TRIBBS.SYS, DOOR32.SYS and GTUSER.BBS, which trim field by field).
void parseDoorSys(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& session);
std::string formatDoorSys(const session::CallerSession& session);

void parseUserinfoDat(const std::vector<std::string>& lines, session::CallerSession& session);
std::string formatUserinfoDat(const session::CallerSession& session);

void parseCallinfoBbs(const std::vector<std::string>& lines, session::CallerSession& session);
std::string formatCallinfoBbs(const session::CallerSession& session);

// The node number comes from the file name in session.DropFilePath (DORINFOx.DEF).
void parseDorinfo(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& session);
std::string formatDorinfo(const session::CallerSession& session);

void parseSfdoorsDat(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& session);
std::string formatSfdoorsDat(const session::CallerSession& session);

void parseTribbsSys(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& session);
std::string formatTribbsSys(const session::CallerSession& session);

// GTUSER.BBS's one line; port and node come from the context.
void parseGtuserBbs(const std::string& line, const DropFileContext& context, session::CallerSession& session);

void parseDoor32Sys(const std::vector<std::string>& lines, const DropFileContext& context, session::CallerSession& session);

// The reader of a text format (DropFileKind 3, 4, 6, 7, 8, 9, 10 or 11; 8 reads the
// USERINFO.DAT lines alone) over the whole text of its file.
void parseTextDropFile(int16_t kind, std::string_view content, const DropFileContext& context,
                       session::CallerSession& session);
// The writer of a text format (3, 4, 6, 7, 8, 10): the whole new file.
std::string formatTextDropFile(const session::CallerSession& session);

// PCBoard binary files.
inline constexpr size_t kPcboardSysSize = 128;
inline constexpr size_t kUserRecordSize = 400;
inline constexpr size_t kUsersSysShortSize = 258;
inline constexpr size_t kUsersSysLongSize = 285;
inline constexpr int16_t kUsersSysLongVersion = 1500;

// PCBOARD.SYS: `file` is the whole file (at least kPcboardSysSize bytes, else DoorError
// 62). `ownFile` is true for DropFileKind 1 (the fields only PCBOARD.SYS gives are read
// too). Keeps the file in keptBytes. Returns false when the connect speed is blank:
// then only the two speeds are taken.
bool parsePcboardSys(std::string_view file, bool ownFile, session::CallerSession& session);
// The PCBOARD.SYS file read at start (keptBytes) with the door's values put in.
std::string formatPcboardSys(const session::CallerSession& session, bool ownFile);

// One user-file record (kUserRecordSize bytes, else DoorError 62). With `allFields`
// every field of the record is taken; without (USERS.SYS sessions) only the dates.
void parseUserRecord(std::string_view record, bool allFields, session::CallerSession& session);
// `record` (the record as it is in the file now) with the door's fields put in.
std::string formatUserRecord(std::string record, const session::CallerSession& session);

// USERS.SYS: the whole file; shorter than its record raises DoorError 62. Keeps the file
// and the record size.
void parseUsersSys(std::string_view file, session::CallerSession& session);
// The USERS.SYS file read at start with the door's values put in; never longer than it.
std::string formatUsersSys(const session::CallerSession& session, const platform::CivilTime& now);

}  // namespace grapplon::dropfiles
