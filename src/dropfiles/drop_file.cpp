// Choosing the reader and the writer by the drop file's name and kind, and the file work
// around the pure readers and writers: finding the file whatever the letter case of its
// path, reading it whole, and replacing it with a new file renamed over the old one.
#include "dropfiles/drop_file.h"

#include <filesystem>

#include "dropfiles/formats.h"
#include "dropfiles/missing_drop_file.h"
#include "dropfiles/record_file.h"
#include "dropfiles/text_fields.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace grapplon::dropfiles {
namespace fs = std::filesystem;
namespace {

// Where each reader reports a drop file it cannot open.
constexpr int kDoorSysLocation = 30;
constexpr int kUserinfoDatLocation = 75;
constexpr int kCallinfoBbsLocation = 20;
constexpr int kDorinfoLocation = 40;
constexpr int kSfdoorsDatLocation = 120;
constexpr int kTribbsSysLocation = 73;
constexpr int kGtuserBbsLocation = 45;
constexpr int kDoor32SysLocation = 35;
constexpr int kPcboardLocation = 50;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// `text` without its last `count` characters.
std::string withoutLast(std::string_view text, size_t count) {
  return std::string(text.substr(0, text.size() >= count ? text.size() - count : 0));
}

// The file a DOS-style path names: the BBS's configuration gives the path in capitals,
// while the files on disk may be named in any letter case. Each part of the path that
// does not exist as written is matched ignoring case.
fs::path locate(const std::string& text) {
  fs::path path(text);
  std::error_code ec;
  if (text.empty() || fs::exists(path, ec)) return path;
  fs::path out = path.root_path();
  for (const fs::path& part : path.relative_path()) out = platform::findIgnoringCase(out / part);
  return out;
}

std::string readDropFileText(const std::string& path, int location) {
  fs::path file = locate(path);
  if (!platform::canOpenForReading(file)) throw MissingDropFile(location, "cannot open drop file " + path);
  auto content = platform::readWholeFile(file);
  if (!content) throw platform::DoorError(platform::errc::kFileNotFound, location, "cannot read " + path);
  return *content;
}

std::string readBinaryFile(const std::string& path, int location) {
  auto content = platform::readWholeFile(locate(path));
  if (!content) throw platform::DoorError(platform::errc::kFileNotFound, location, "cannot open " + path);
  return *content;
}

// PCBOARD.DAT: line 29 names the user file. Taken from PCBDAT when it is set; an empty
// PCBDAT is no setting at all (on DOS "SET PCBDAT=" removes the variable).
std::string usersFilePath(const std::string& defaultDatPath, const DropFileContext& context) {
  std::string datPath = defaultDatPath;
  if (context.env) {
    std::string pcbdat = trimBlanks(context.env->value("PCBDAT"));
    if (!pcbdat.empty()) datPath = pcbdat;
  }
  std::string text = readBinaryFile(datPath, kPcboardLocation);
  std::vector<std::string> lines = platform::splitLines(text);
  if (lines.size() < 29) {
    throw platform::DoorError(platform::errc::kInputPastEnd, kPcboardLocation, datPath + " has no line 29");
  }
  return trimBlanks(lines[28]);
}

void readPcboard(session::CallerSession& s, const DropFileContext& context, bool ownFile) {
  // USERS.SYS has the PCBOARD.SYS and PCBOARD.DAT of its own directory beside it.
  const std::string& path = s.DropFilePath;
  std::string pcboardSys = ownFile ? path : withoutLast(path, 9) + "PCBOARD.SYS";
  std::string datPath = ownFile ? withoutLast(path, 3) + "DAT" : withoutLast(path, 9) + "PCBOARD.DAT";

  if (!platform::canOpenForReading(locate(pcboardSys))) {
    throw MissingDropFile(kPcboardLocation, "cannot open " + pcboardSys);
  }
  if (!parsePcboardSys(readBinaryFile(pcboardSys, kPcboardLocation), ownFile, s)) return;
  s.UsersFilePath = usersFilePath(datPath, context);
  parseUserRecord(readSharedRecord(locate(s.UsersFilePath), s.UserRecord, kUserRecordSize, kPcboardLocation),
                  ownFile, s);
  if (!ownFile) {
    if (!platform::canOpenForReading(locate(path))) throw MissingDropFile(kPcboardLocation, "cannot open " + path);
    parseUsersSys(readBinaryFile(path, kPcboardLocation), s);
  }
}

void writePcboard(const session::CallerSession& s, const DropFileContext& context, bool ownFile) {
  // A PCBOARD.SYS with a blank connect speed gave no user record: the files stay as the
  // BBS wrote them.
  if (s.keptUserRecord.empty()) return;
  updateSharedRecord(locate(s.UsersFilePath), s.UserRecord, kUserRecordSize, 0,
                     [&](std::string record) { return formatUserRecord(std::move(record), s); });
  const std::string& path = s.DropFilePath;
  std::string pcboardSys = ownFile ? path : withoutLast(path, 9) + "PCBOARD.SYS";
  platform::replaceFileAtomically(locate(pcboardSys), formatPcboardSys(s, ownFile));
  if (!ownFile) platform::replaceFileAtomically(locate(path), formatUsersSys(s, context.now));
}

}  // namespace

int16_t dropFileKindOf(const std::string& rawPath) {
  const std::string path = upper(trimBlanks(rawPath));
  if (endsWith(path, "PCBOARD.SYS")) return session::kPcboardSys;
  if (endsWith(path, "USERS.SYS")) return session::kUsersSys;
  if (endsWith(path, "DOOR32.SYS")) return session::kDoor32Sys;
  if (endsWith(path, "DOOR.SYS")) return session::kDoorSys;
  if (endsWith(path, "CALLINFO.BBS")) return session::kCallinfoBbs;
  if (lastChars(path, 12).find("DORINFO") != std::string_view::npos) return session::kDorinfo;
  if (endsWith(path, "SFDOORS.DAT")) return session::kSfdoorsDat;
  if (endsWith(path, "USERINFO.DAT")) return session::kUserinfoDat;
  if (endsWith(path, "GTUSER.BBS")) return session::kGtuserBbs;
  if (endsWith(path, "TRIBBS.SYS")) return session::kTribbsSys;
  return session::kNoDropFile;
}

void parseTextDropFile(int16_t kind, std::string_view content, const DropFileContext& context, session::CallerSession& s) {
  switch (kind) {
    case session::kDoorSys: parseDoorSys(dropFileLines(content, kDoorSysLines, true), context, s); break;
    case session::kUserinfoDat: parseUserinfoDat(dropFileLines(content, kUserinfoDatLines, true), s); break;
    case session::kCallinfoBbs: parseCallinfoBbs(dropFileLines(content, kCallinfoBbsLines, true), s); break;
    case session::kDorinfo: parseDorinfo(dropFileLines(content, kDorinfoLines, true), context, s); break;
    case session::kSfdoorsDat: parseSfdoorsDat(dropFileLines(content, kSfdoorsDatLines, true), context, s); break;
    case session::kTribbsSys: parseTribbsSys(dropFileLines(content, kTribbsSysLines, false), context, s); break;
    case session::kGtuserBbs: parseGtuserBbs(dropFileLines(content, 1, false)[0], context, s); break;
    case session::kDoor32Sys: parseDoor32Sys(dropFileLines(content, kDoor32SysLines, false), context, s); break;
    default: throw std::invalid_argument("not a text drop-file kind: " + std::to_string(kind));
  }
}

std::string formatTextDropFile(const session::CallerSession& s) {
  switch (s.DropFileKind) {
    case session::kDoorSys: return formatDoorSys(s);
    case session::kUserinfoDat: return formatUserinfoDat(s);
    case session::kCallinfoBbs: return formatCallinfoBbs(s);
    case session::kDorinfo: return formatDorinfo(s);
    case session::kSfdoorsDat: return formatSfdoorsDat(s);
    case session::kTribbsSys: return formatTribbsSys(s);
    default: throw std::invalid_argument("no text writer for kind " + std::to_string(s.DropFileKind));
  }
}

void readDropFile(session::CallerSession& s, const DropFileContext& context) {
  const int16_t kind = dropFileKindOf(s.DropFilePath);
  s.DropFileKind = kind;
  switch (kind) {
    case session::kPcboardSys: readPcboard(s, context, true); return;
    case session::kUsersSys: readPcboard(s, context, false); return;
    case session::kUserinfoDat: {
      // The DOOR.SYS beside it first; then USERINFO.DAT overrides what both give.
      const std::string path = s.DropFilePath;
      s.DropFilePath = withoutLast(path, 12) + "DOOR.SYS";
      std::string doorSys = readDropFileText(s.DropFilePath, kDoorSysLocation);
      s.DropFilePath = path;
      parseTextDropFile(session::kDoorSys, doorSys, context, s);
      parseTextDropFile(session::kUserinfoDat, readDropFileText(path, kUserinfoDatLocation), context, s);
      return;
    }
    case session::kDoorSys: parseTextDropFile(kind, readDropFileText(s.DropFilePath, kDoorSysLocation), context, s); return;
    case session::kCallinfoBbs:
      parseTextDropFile(kind, readDropFileText(s.DropFilePath, kCallinfoBbsLocation), context, s);
      return;
    case session::kDorinfo: parseTextDropFile(kind, readDropFileText(s.DropFilePath, kDorinfoLocation), context, s); return;
    case session::kSfdoorsDat:
      parseTextDropFile(kind, readDropFileText(s.DropFilePath, kSfdoorsDatLocation), context, s);
      return;
    case session::kTribbsSys:
      parseTextDropFile(kind, readDropFileText(s.DropFilePath, kTribbsSysLocation), context, s);
      return;
    case session::kGtuserBbs:
      parseTextDropFile(kind, readDropFileText(s.DropFilePath, kGtuserBbsLocation), context, s);
      return;
    case session::kDoor32Sys:
      parseTextDropFile(kind, readDropFileText(s.DropFilePath, kDoor32SysLocation), context, s);
      return;
    default:
      throw platform::DoorError(platform::errc::kBadFileName, 0, "no reader for drop file " + s.DropFilePath);
  }
}

bool writeDropFile(const session::CallerSession& s, const DropFileContext& context) {
  switch (s.DropFileKind) {
    case session::kPcboardSys: writePcboard(s, context, true); return true;
    case session::kUsersSys: writePcboard(s, context, false); return true;
    case session::kDoorSys:
    case session::kCallinfoBbs:
    case session::kDorinfo:
    case session::kSfdoorsDat:
    case session::kUserinfoDat:
    case session::kTribbsSys: platform::replaceFileAtomically(locate(s.DropFilePath), formatTextDropFile(s)); return true;
    case 5:
    case session::kGtuserBbs:
    case session::kDoor32Sys: return true;  // nothing is written back
    default: return false;
  }
}

}  // namespace grapplon::dropfiles
