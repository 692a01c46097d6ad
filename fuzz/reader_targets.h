// The body of every drop-file fuzz target, shared with the corpus replay test: one reader
// over arbitrary bytes, then its writer, then the reader once more over what was written.
// A clear DoorError for the input is a fine outcome. A crash, a sanitizer report, any
// other exception, a binary file written at another length, or a written file that the
// door cannot read back, or that does not give back the level and the minutes left the
// door wrote, is a finding. (Other values need not come back the same: the writers put
// malformed dates and speeds into their normal form.)
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/caller_session.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/formats.h"
#include "platform/errors.h"

namespace grapplon::fuzz {

enum class Reader { doorSys, userinfoDat, callinfoBbs, dorinfo, sfdoorsDat, tribbsSys, gtuserBbs, door32Sys,
                    pcboardSys, userRecord, usersSys };

// Longer inputs teach a reader of at most 52 lines nothing new.
inline constexpr size_t kMaxInputSize = 16384;

inline dropfiles::DropFileContext fuzzContext() {
  dropfiles::DropFileContext context;
  context.now = platform::CivilTime{1996, 3, 20, 15, 0, 0, 0.0};
  context.gtuserComPort = 2;
  context.gtuserNodeNumber = 4;
  return context;
}

inline int16_t textKind(Reader reader) {
  switch (reader) {
    case Reader::doorSys: return session::kDoorSys;
    case Reader::userinfoDat: return session::kUserinfoDat;
    case Reader::callinfoBbs: return session::kCallinfoBbs;
    case Reader::dorinfo: return session::kDorinfo;
    case Reader::sfdoorsDat: return session::kSfdoorsDat;
    case Reader::tribbsSys: return session::kTribbsSys;
    case Reader::gtuserBbs: return session::kGtuserBbs;
    case Reader::door32Sys: return session::kDoor32Sys;
    default: return session::kNoDropFile;
  }
}

// Reads `input` and writes the session back in the same format (empty when the format
// has no writer or the reader stopped early).
inline std::string readAndWrite(Reader reader, std::string_view input, session::CallerSession& s) {
  const dropfiles::DropFileContext context = fuzzContext();
  s = session::CallerSession{};
  s.DropFilePath = "/BBS/NODE1/DORINFO1.DEF";
  switch (reader) {
    case Reader::gtuserBbs:
    case Reader::door32Sys:
      dropfiles::parseTextDropFile(textKind(reader), input, context, s);
      return {};
    case Reader::pcboardSys:
      if (!dropfiles::parsePcboardSys(input, true, s)) return {};
      return dropfiles::formatPcboardSys(s, true);
    case Reader::userRecord:
      dropfiles::parseUserRecord(input, true, s);
      return dropfiles::formatUserRecord(std::string(input.substr(0, dropfiles::kUserRecordSize)), s);
    case Reader::usersSys:
      dropfiles::parseUsersSys(input, s);
      return dropfiles::formatUsersSys(s, context.now);
    default:
      dropfiles::parseTextDropFile(textKind(reader), input, context, s);
      return dropfiles::formatTextDropFile(s);
  }
}

// What is wrong with how the reader and writer handled `data`, or nullptr when nothing is.
inline const char* findingFor(Reader reader, const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return nullptr;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string written;
  session::CallerSession first, second;
  try {
    written = readAndWrite(reader, input, first);
  } catch (const platform::DoorError&) {
    return nullptr;  // a clear error for a bad file
  }
  if (written.empty()) return nullptr;
  if ((reader == Reader::pcboardSys || reader == Reader::usersSys) && written.size() != input.size()) {
    return "binary file written at another length";
  }
  if (reader == Reader::userRecord && written.size() != dropfiles::kUserRecordSize) {
    return "user record written at another length";
  }
  try {
    readAndWrite(reader, written, second);
  } catch (const platform::DoorError&) {
    return "the door cannot read back its own file";
  }
  if (second.SecurityLevel != first.SecurityLevel) return "security level does not read back";
  if (second.MinutesLeft != first.MinutesLeftNow) return "minutes left do not read back";
  return nullptr;
}

// The fuzz targets' entry: any finding stops the fuzzer.
inline int runReader(Reader reader, const uint8_t* data, size_t size) {
  if (findingFor(reader, data, size) != nullptr) std::abort();
  return 0;
}

}  // namespace grapplon::fuzz
