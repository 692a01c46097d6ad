// The door's side of a node's channel on Windows: a named pipe of the door's user that
// only that user, SYSTEM and the Administrators may open, named for the game directory.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "monitor_fixture.h"

namespace grapplon::testing {
namespace {

// The system allocates the text, so it is copied before LocalFree releases it. A SID that cannot
// be converted gives an empty string.
std::wstring sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"";
  std::wstring out = text;
  LocalFree(text);
  return out;
}

std::wstring ownUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  BYTE buf[256];
  DWORD size = 0;
  // The buffer receives a TOKEN_USER and, behind it, the SID its pointer refers to. The token may
  // therefore be closed first, but the text must be made while `buf` lives. A SID takes at most 68
  // bytes, so 256 is ample.
  GetTokenInformation(token, TokenUser, buf, sizeof buf, &size);
  CloseHandle(token);
  return sidText(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
}

TEST_F(MonitorFrontEndTest, ThePipeIsTheDoorUsersAndOnlyItsUserSystemAndTheAdministratorsMayOpenIt) {
  // Opened as a monitor would open it, letting the server identify this client but not act as it.
  // Read access also carries the right to read the owner and the DACL, which the next call needs.
  const HANDLE pipe = CreateFileW(channel.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // `owner` and `dacl` point into the descriptor returned in `sd`, so it is freed once, after
  // their last use.
  ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(sidText(owner), ownUser());
  // A null DACL would let everyone in and has no entries to walk, so it ends the test here.
  ASSERT_NE(dacl, nullptr);
  std::set<std::wstring> allowed;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    ASSERT_EQ(ace->AceType, ACCESS_ALLOWED_ACE_TYPE) << "nobody is let in by a denial's absence";
    // The SID is stored inside the entry itself, beginning at SidStart.
    allowed.insert(sidText(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
  }
  // Comparing whole sets fails on an extra account as well as on a missing one, whatever the order
  // of the entries.
  EXPECT_EQ(allowed, (std::set<std::wstring>{ownUser(), L"S-1-5-18", L"S-1-5-32-544"}));
  LocalFree(sd);
  CloseHandle(pipe);
}

TEST(MonitorChannelWindows, EachGameDirectoryHasItsOwnPipeForANode) {
  const auto a = platform::localChannelPath("C:\\BBS\\DOORS\\GRAPPLON", 1);
  // Letter case, the direction of the slashes and a trailing slash must not change the name, or a
  // monitor started with another spelling would miss the door.
  EXPECT_EQ(a, platform::localChannelPath("c:/bbs/doors/grapplon/", 1)) << "the same directory, written another way";
  EXPECT_NE(a, platform::localChannelPath("C:\\BBS\\DOORS\\GRAPPLON2", 1));
  EXPECT_NE(a, platform::localChannelPath("C:\\BBS\\DOORS\\GRAPPLON", 2));
  EXPECT_TRUE(a.wstring().starts_with(L"\\\\.\\pipe\\grapplon-"));
  EXPECT_EQ(platform::nodeOfLocalChannel(platform::localChannelPath("C:\\BBS", 12)), 12);
}

}  // namespace
}  // namespace grapplon::testing
