// league.cfg on Windows: a key whose access list lets others read it is refused; the key
// the league's set-up writes is its owner's alone.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "league/config.h"
#include "league_fixture.h"
#include "platform/files.h"

namespace grapplon::testing {
namespace {

// Gives the file at `path` the access list of `sddl` (a DACL in SDDL).
bool setAccess(const std::filesystem::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  const DWORD r = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr);
  LocalFree(sd);
  return r == ERROR_SUCCESS;
}

TEST(LeagueConfigWindows, AKeyOthersCanReadIsRefusedWithoutShowingIt) {
  LeagueFixture f;
  const auto key = f.board('B').dir / "league.key";
  const std::string keyText = *platform::readWholeFile(key);
  EXPECT_NO_THROW(league::loadConfig(f.board('B').dir)) << "the key made for the owner alone";
  // Everyone may read it, or the Users: a file made as any other (Wine gives Everyone
  // what the Unix mode gives others) and then given such a list (Windows).
  for (const wchar_t* sddl : {L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", L"D:P(A;;FA;;;OW)(A;;GR;;;BU)"}) {
    std::filesystem::remove(key);
    platform::replaceFileAtomically(key, keyText);
    ASSERT_TRUE(setAccess(key, sddl));
    try {
      league::loadConfig(f.board('B').dir);
      ADD_FAILURE() << "an access list that lets others read was taken";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("can be read by"), std::string::npos) << what;
      EXPECT_NE(what.find("icacls"), std::string::npos) << what;
      EXPECT_EQ(what.find(keyText.substr(0, 16)), std::string::npos) << "the key is in the message";
    }
    // The nodes read the league's files without the key.
    EXPECT_NO_THROW(league::loadConfig(f.board('B').dir, false));
  }
  // The owner's, SYSTEM's and the Administrators' alone, as the set-up makes it.
  std::filesystem::remove(key);
  platform::replaceFileAtomically(key, keyText, {.ownerOnly = true});
  EXPECT_NO_THROW(league::loadConfig(f.board('B').dir));
}

}  // namespace
}  // namespace grapplon::testing
