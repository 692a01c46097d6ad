// Roster files for the roster tests: records built through the codec, whole rosters
// written and read back, and a process helper for fork tests. Records built byte by
// byte, independently of the codec, come from support/roster_bytes.h.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "roster/wrestler_record.h"

namespace grapplon::testing {

// A record with the given owner and name, "0   " counts and a plain script.
roster::WrestlerRecord wrestler(std::string_view owner, std::string_view name);

// The roster file's bytes for these records (through the codec).
std::string rosterBytes(const std::vector<roster::WrestlerRecord>& records);
void writeRoster(const std::filesystem::path& path, const std::vector<roster::WrestlerRecord>& records);
std::string fileBytes(const std::filesystem::path& path);
// The owners of the roster's records, trailing blanks cut, in record order.
std::vector<std::string> owners(const std::filesystem::path& path);

// Runs `body` in a child process; the child's exit status is 0 when body returned true.
// Returns the child's pid.
int spawn(const std::function<bool()>& body);
// Waits for the child; true when it exited with status 0.
bool succeeded(int pid);

}  // namespace grapplon::testing
