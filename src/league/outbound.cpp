#include "league/outbound.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"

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
                const fs::path& file, platform::SystemCalls& calls) {
  const fs::path stem = flowStem(outbound, self, link);
  platform::makeFolders(stem.parent_path(), calls);
  const fs::path busy = stem.string() + "bsy";
  // Made whole or not at all (binkd makes its own the same way, O_EXCL): when it is there,
  // binkd is in a session with the link. Its content, this program's pid, is for the
  // sysop and for the status's stale-flag check.
  if (!platform::createFileWhole(busy, std::to_string(platform::thisProcessId()) + "\n", calls)) return false;
  try {
    platform::appendToFile(flowFile(outbound, self, link, flavour), "^" + fs::absolute(file).string() + "\n", {},
                           calls);
  } catch (...) {
    platform::removeFile(busy, calls);
    throw;
  }
  platform::removeFile(busy, calls);
  return true;
}

}  // namespace grapplon::league
