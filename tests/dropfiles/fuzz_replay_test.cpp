// Replays the saved fuzz corpus of every drop-file reader (and the format fixtures) as
// an ordinary test, so that the g++ build checks what the clang fuzzers found: no crash,
// no sanitizer report, and a written file the door reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../../fuzz/reader_targets.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace grapplon::testing {
namespace {

using fuzz::Reader;

// Corpus folder name (as the fuzz target is named) and the fixture folders of its format.
const std::map<std::string, std::pair<Reader, std::vector<std::string>>> kTargets = {
    {"door_sys", {Reader::doorSys, {"door_sys/remote", "door_sys/local", "door_sys/short", "userinfo/remote"}}},
    {"userinfo_dat", {Reader::userinfoDat, {"userinfo/remote", "userinfo/local"}}},
    {"callinfo_bbs", {Reader::callinfoBbs, {"callinfo/remote", "callinfo/local", "callinfo/code7"}}},
    {"dorinfo", {Reader::dorinfo, {"dorinfo/remote", "dorinfo/local", "dorinfo/nonode"}}},
    {"sfdoors_dat", {Reader::sfdoorsDat, {"sfdoors/remote", "sfdoors/local"}}},
    {"tribbs_sys", {Reader::tribbsSys, {"tribbs/remote", "tribbs/local"}}},
    {"gtuser_bbs", {Reader::gtuserBbs, {"gtuser/upper", "gtuser/digit", "gtuser/lower", "gtuser/other"}}},
    {"door32_sys", {Reader::door32Sys, {"door32/stdio", "door32/serial", "door32/telnet"}}},
    {"pcboard_sys", {Reader::pcboardSys, {"pcboard", "pcboard_local"}}},
    {"user_record", {Reader::userRecord, {"pcboard"}}},
    {"users_sys", {Reader::usersSys, {"users_sys_1499", "users_sys_1500"}}},
};

bool belongsTo(const std::string& target, const std::filesystem::path& file) {
  std::string name = file.filename().string();
  if (target == "door_sys") return name == "DOOR.SYS";
  if (target == "userinfo_dat") return name == "USERINFO.DAT";
  if (target == "pcboard_sys") return name == "PCBOARD.SYS";
  if (target == "user_record") return name == "USERS";
  if (target == "users_sys") return name == "USERS.SYS";
  return true;
}

size_t replay(const std::string& target, Reader reader, const std::filesystem::path& folder, bool fixtureFolder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || (fixtureFolder && !belongsTo(target, entry.path()))) continue;
    std::string bytes = *platform::readWholeFile(entry.path());
    const char* finding =
        fuzz::findingFor(reader, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(finding, nullptr) << target << ": " << entry.path() << ": " << (finding ? finding : "");
    ++count;
  }
  return count;
}

TEST(FuzzCorpus, EveryReaderHandlesItsSavedCorpusAndFixtures) {
  for (const auto& [target, what] : kTargets) {
    const auto& [reader, fixtures] = what;
    size_t corpus = replay(target, reader, fixture("dropfiles/corpus/" + target), false);
    EXPECT_GT(corpus, 0u) << "no saved corpus for " << target;
    size_t seeds = 0;
    for (const auto& folder : fixtures) seeds += replay(target, reader, fixture("dropfiles/" + folder), true);
    EXPECT_GT(seeds, 0u) << "no fixture for " << target;
  }
}

}  // namespace
}  // namespace grapplon::testing
