/*
 * Makes a randomly named directory under the system's temporary directory, reads and writes files
 * in it by name, and removes the whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace grapplon::testing {

TempDir::TempDir() {
  // A new directory of a random name (create_directory fails on a name that exists).
  std::random_device names;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A 32-bit draw shifted by 16, with a second xored in, fits 48 bits or 12 hex digits; with the
    // 14-character prefix and the terminator that takes 27 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "grapplon-test-%012llx",
                  (static_cast<unsigned long long>(names()) << 16) ^ names());
    std::error_code ec;
    // False for a name already taken, so a directory left by another run is never adopted. Other
    // errors use up attempts too, until the throw after 100.
    if (std::filesystem::create_directory(base / name, ec)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all, ec);
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made in " + base.string());
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is ignored instead of throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::read(std::string_view name) const { return readFile(path_ / name); }

std::string TempDir::readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path fixture(std::string_view name) { return std::filesystem::path(GRAPPLON_FIXTURES) / name; }

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace grapplon::testing
