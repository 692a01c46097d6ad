// Test bodies run in other processes, the same way on every system: several nodes on one
// roster, a node killed in the middle of a write, a door that holds a node. A role is a
// named body with text arguments, registered with GRAPPLON_CHILD_ROLE; startChild runs
// one in a new process. On POSIX the test forks and the child calls the role; on Windows
// the test program is started again with "--grapplon-child ROLE ARGS...", and runs the
// role before any test (child_process_win32.cpp). The child's exit code is the role's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace grapplon::testing {

using ChildArgs = std::vector<std::string>;
using ChildBody = int (*)(const ChildArgs& args);

// Registers `body` under `name` (one static object per role).
struct ChildRole {
  ChildRole(const char* name, ChildBody body);
};

// GRAPPLON_CHILD_ROLE(holdNode) { ... return 0; } defines the role "holdNode"; `args`
// are its arguments.
#define GRAPPLON_CHILD_ROLE(name)                                                  \
  int name##ChildBody(const ::grapplon::testing::ChildArgs& args);                \
  const ::grapplon::testing::ChildRole name##ChildRole(#name, name##ChildBody); \
  int name##ChildBody([[maybe_unused]] const ::grapplon::testing::ChildArgs& args)

// What a child's exit code is when the role raised instead of returning.
inline constexpr int kChildThrew = 101;

class Child {
 public:
  Child(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child& operator=(Child&&) = delete;
  // A child still running when the test is done with it is ended.
  ~Child();

  // Waits for the child to end; its exit code (-1 when it could not be waited for).
  int exitCode();
  bool succeeded() { return exitCode() == 0; }
  // The next line the child told the test (tellTest), "" once it has ended without one.
  std::string nextLine();

 private:
  friend Child startChild(const std::string& role, const ChildArgs& args);
  Child() = default;
  // Reads what the child has told (blocking): the number of bytes, 0 at its end.
  long readFromChild(char* buffer, size_t size);
  intptr_t process_ = -1;   // a pid, or a process handle
  intptr_t fromChild_ = -1;  // the reading end of what the child tells
  bool ended_ = false;
  int code_ = -1;
  std::string pending_;
};

// Starts the role `role` with `args` in a new process.
Child startChild(const std::string& role, const ChildArgs& args = {});

// In a child: one line to the test that started it (its Child::nextLine()).
void tellTest(std::string_view line);

// Ends the process at once with `code`, as a kill would leave it: nothing more of the
// program runs, and the system closes its files and lets go of its locks.
[[noreturn]] void dieNow(int code);

// Holds children until the test opens it, so that they start at the same moment: the
// test takes a lock on a file that each child waits for.
class StartGate {
 public:
  explicit StartGate(const std::filesystem::path& file);
  ~StartGate();
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;
  const std::filesystem::path& file() const { return file_; }
  void open();
  // In a child: waits until the gate at `file` is open.
  static void pass(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  struct Held;
  Held* held_;
};

// Used by the system's file: the role of that name, or nullptr.
ChildBody childRoleNamed(const std::string& name);
// Runs a role as a child does (the exit code it leaves with).
int runChildRole(const std::string& name, const ChildArgs& args);

}  // namespace grapplon::testing
