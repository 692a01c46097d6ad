// What the program does when it is not a door session: the command-line help, the
// version, and preparing a game directory for a sysop.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace grapplon::door {

std::string usageText();
std::string versionText();
// Where the screen files and the sample configuration are: beside the binary
// (../share/grapplon), else the configured data directory, else the source tree the
// binary was built from.
struct SharedData {
  std::filesystem::path screens;
  std::filesystem::path sampleConfig;
};
SharedData findSharedData();
// Copies the screen files and a sample door.cfg into `dir` (created when missing). Files
// already there are kept, and a roster is never touched. Returns 0, or 1 with a message.
int setupGameDirectory(const std::filesystem::path& dir, std::ostream& out);

}  // namespace grapplon::door
