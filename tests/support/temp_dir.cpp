/*
 * Makes a uniquely named directory under the system's temporary path, moves file contents in and
 * out of it as raw bytes, and deletes the tree with the object.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace grapplon::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "grapplon-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ can only be taken from the buffer afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With ec, a filesystem error is not thrown out of the destructor.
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

}  // namespace grapplon::testing
