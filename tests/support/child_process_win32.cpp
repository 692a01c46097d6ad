// The children of child_process.h on Windows: the test program started again with
// "--grapplon-child ROLE ARGS...", whose standard output is a pipe to the test. The
// child runs the role in the tests' global set-up, before any test, and ends there.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include "platform/system_calls.h"
#include "support/child_process.h"

namespace grapplon::testing {

namespace {

constexpr wchar_t kChildFlag[] = L"--grapplon-child";

// One argument as the C runtime of the child reads it back.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument still goes on to be quoted: left bare it would vanish from the command line
  // and shift the ones after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so n of them become 2n+1 there: a\"b goes
    // out as a\\\"b. Before other characters they stay as they are.
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled, or the last one would escape the closing quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Reads the process's own command line, so main need not pass anything on. Without the flag it
// does nothing and the tests run as usual.
class RoleRunner final : public ::testing::Environment {
 public:
  void SetUp() override {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) return;
    // The flag counts only with a role name after it; what follows the name becomes the role's
    // arguments.
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::wstring(argv[i]) != kChildFlag) continue;
      ChildArgs args;
      for (int k = i + 2; k < argc; ++k) args.push_back(platform::utf8(argv[k]));
      const std::string role = platform::utf8(argv[i + 1]);
      ::LocalFree(argv);
      ::ExitProcess(static_cast<UINT>(runChildRole(role, args)));
    }
    ::LocalFree(argv);
  }
};

// The test framework owns the runner. SetUp is called from RUN_ALL_TESTS, when the static
// ChildRole objects have filled the role table.
[[maybe_unused]] ::testing::Environment* const gRoleRunner = ::testing::AddGlobalTestEnvironment(new RoleRunner);

}  // namespace

Child startChild(const std::string& role, const ChildArgs& args) {
  Child child;
  wchar_t exe[4096];
  const DWORD size = ::GetModuleFileNameW(nullptr, exe, 4096);
  // A full buffer means the path was cut off.
  if (size == 0 || size >= 4096) return child;
  std::wstring command = quoted(exe) + L" " + kChildFlag + L" " + quoted(platform::utf16(role.c_str()));
  for (const std::string& a : args) command += L" " + quoted(platform::utf16(a.c_str()));
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return child;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nothing;
  start.hStdOutput = writeEnd;
  // Error output shares the pipe; nextLine drops lines without the mark.
  start.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance must be
  // on for the child to get its standard handles.
  const bool started =
      ::CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process) != 0;
  ::CloseHandle(writeEnd);
  if (nothing != INVALID_HANDLE_VALUE) ::CloseHandle(nothing);
  // The test's own copy of the write end is closed by now; while it was open, a read would never
  // meet the end of the pipe.
  child.fromChild_ = reinterpret_cast<intptr_t>(readEnd);
  // Marked as ended, so exitCode gives the initial -1 without waiting on a process.
  if (!started) {
    child.ended_ = true;
    return child;
  }
  ::CloseHandle(process.hThread);
  child.process_ = reinterpret_cast<intptr_t>(process.hProcess);
  return child;
}

Child::~Child() {
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (process_ != -1) {
    // Waiting after the kill makes sure the child's files and locks are released before the test
    // goes on.
    if (!ended_) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, INFINITE);
    }
    ::CloseHandle(process);
  }
  if (fromChild_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(fromChild_));
}

// Blocks on the first call; later calls return the stored code.
int Child::exitCode() {
  if (ended_) return code_;
  ended_ = true;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code))
    return code_ = -1;
  return code_ = static_cast<int>(code);
}

long Child::readFromChild(char* buffer, size_t size) {
  if (fromChild_ == -1) return 0;
  DWORD n = 0;
  // A broken pipe, which is how the child's end shows, makes ReadFile fail and counts as the end.
  if (!::ReadFile(reinterpret_cast<HANDLE>(fromChild_), buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
  return static_cast<long>(n);
}

// The mark must match the one nextLine looks for. Written straight to the handle, the line
// survives a dieNow right after it. A line break inside would lose the second part, which has no
// mark.
void tellTest(std::string_view line) {
  const std::string text = "grapplon-child: " + std::string(line) + "\n";
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

void dieNow(int code) { ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code)); for (;;) ::Sleep(INFINITE); }

}  // namespace grapplon::testing
