/*
 * Hands files to a link by adding lines to its flow file. One path stem serves both the flow file
 * and the busy flag, so the two names always agree. Attaching takes the flag, appends a line and
 * removes the flag again, also when the append throws.
 */
#include "league/outbound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/files.h"

namespace grapplon::league {
namespace fs = std::filesystem;

namespace {

std::string hex(int value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  return buf;
}

}  // namespace

// From zone 1, the link 2:1/101.5 gives outbound.002/00010065.pnt/00000005. with the final dot
// kept, so that callers only add an ending.
fs::path flowStem(const fs::path& outbound, const FtnAddress& self, const FtnAddress& link) {
  fs::path base = outbound;
  if (link.zone != self.zone) base = fs::path(outbound.string() + "." + hex(link.zone, 3));
  const std::string netNode = hex(link.net, 4) + hex(link.node, 4);
  if (link.point) return base / (netNode + ".pnt") / (hex(link.point, 8) + ".");
  return base / (netNode + ".");
}

fs::path flowFile(const fs::path& outbound, const FtnAddress& self, const FtnAddress& link, Flavour flavour) {
  const char letter = flavour == Flavour::hold ? 'h' : flavour == Flavour::crash ? 'c' : 'f';
  // Joined as strings, since "/" would start a new path component after the dot.
  return flowStem(outbound, self, link).string() + letter + "lo";
}

bool attachFile(const fs::path& outbound, const FtnAddress& self, const FtnAddress& link, Flavour flavour,
                const fs::path& file) {
  const fs::path stem = flowStem(outbound, self, link);
  // open() creates the flag but not its folder, which a link's first file may still lack.
  fs::create_directories(stem.parent_path());
  const fs::path busy = stem.string() + "bsy";
  // O_EXCL makes the test and the creation one step, so two programs cannot both take the flag.
  int fd = ::open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + busy.string() + ": " + std::strerror(errno));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::write(fd, pid.data(), pid.size()) < 0) {
    // The flag's content is only a hint for the sysop; the flag is what counts.
  }
  ::close(fd);
  try {
    std::string line = "^";
    // Absolute, because the flow file's reader may run in another directory.
    line += fs::absolute(file).string();
    line += '\n';
    platform::appendToFile(flowFile(outbound, self, link, flavour), line);
  } catch (...) {
    ::unlink(busy.c_str());
    throw;
  }
  ::unlink(busy.c_str());
  return true;
}

}  // namespace grapplon::league
