// What the program does when it is not a door session: the command-line help, the
// version, and preparing a game directory for a sysop.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "door/host_setup.h"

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
// The program's own path, as the host must be given it.
std::filesystem::path runningProgram();
// Copies the screen files into `dir` (created when missing) and writes the host's door
// configuration(s) (a sample door.cfg for the generic host); then says what to enter on
// the host's side, with `program` and the game directory in it, and keeps that text as
// setup-<host>.txt. Files already there are kept, and a roster is never touched. Returns
// 0, or 1 with a message.
int setupGameDirectory(Host host, const std::filesystem::path& dir, const std::filesystem::path& program,
                       std::ostream& out);
// The generic host, with this program.
int setupGameDirectory(const std::filesystem::path& dir, std::ostream& out);

}  // namespace grapplon::door
