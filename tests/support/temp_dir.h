// A temporary game directory, removed with everything in it at the end of the test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  void write(std::string_view name, std::string_view content) const;
  std::string read(std::string_view name) const;
  // The bytes of any file ("" when it cannot be read).
  static std::string readFile(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
};

// The names of what is in `dir`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& dir);

// The fixtures folder of the source tree.
std::filesystem::path fixture(std::string_view name);

}  // namespace grapplon::testing
