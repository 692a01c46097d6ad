// What the children of child_process.h share on every system: the roles by name, the
// lines a child tells, a child handed on, the start gate.
#include "support/child_process.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/locked_file.h"

namespace grapplon::testing {

namespace {
std::map<std::string, ChildBody>& roles() {
  static std::map<std::string, ChildBody> all;  // filled by the static registrations
  return all;
}
// The gate's lock, far past the file's end.
constexpr off_t kGateByte = 1;
}  // namespace

ChildRole::ChildRole(const char* name, ChildBody body) { roles()[name] = body; }

ChildBody childRoleNamed(const std::string& name) {
  const auto it = roles().find(name);
  return it == roles().end() ? nullptr : it->second;
}

int runChildRole(const std::string& name, const ChildArgs& args) {
  const ChildBody body = childRoleNamed(name);
  if (body == nullptr) return kChildThrew;
  try {
    return body(args);
  } catch (...) {
    return kChildThrew;
  }
}

Child::Child(Child&& other) noexcept
    : process_(other.process_), fromChild_(other.fromChild_), ended_(other.ended_), code_(other.code_),
      pending_(std::move(other.pending_)) {
  other.process_ = other.fromChild_ = -1;
  other.ended_ = true;
}

std::string Child::nextLine() {
  for (;;) {
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      constexpr std::string_view kMark = "grapplon-child: ";
      if (line.starts_with(kMark)) return line.substr(kMark.size());
      continue;  // whatever else the program printed
    }
    char buf[256];
    const long n = readFromChild(buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

struct StartGate::Held {
  platform::LockedFile file;
  std::optional<platform::LockedFile::Lock> lock;
};

StartGate::StartGate(const std::filesystem::path& file) : file_(file), held_(new Held) {
  held_->file = platform::LockedFile::open(file_, platform::LockedFile::Access::readWriteCreate);
  held_->lock.emplace(held_->file.lock(platform::LockKind::exclusive, kGateByte, 1));
}

StartGate::~StartGate() { delete held_; }

void StartGate::open() { held_->lock.reset(); }

void StartGate::pass(const std::filesystem::path& file) {
  const auto gate = platform::LockedFile::open(file, platform::LockedFile::Access::readWrite);
  gate.lock(platform::LockKind::shared, kGateByte, 1);
}

}  // namespace grapplon::testing
