// Secrets on Windows: the file's access list. Only the owner, SYSTEM and the
// Administrators may be given anything that reads the file; an empty (null) list lets
// everyone in.
#include "platform/owner_only.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace grapplon::platform {

namespace {

// Any one of these bits counts as reading. An entry that grants only writing or reading attributes
// has none of them and is passed over.
constexpr ACCESS_MASK kReads = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;

// Gives DOMAIN\name, or the bare name without a domain. An account that cannot be looked up, such
// as a deleted one, is shown as its SID in text form.
std::string nameOf(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return utf8(domainSize > 0 ? (std::wstring(domain) + L"\\" + name).c_str() : name);
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "someone";
  std::string out = utf8(text);
  ::LocalFree(text);
  return out;
}

}  // namespace

std::optional<std::string> othersMayRead(const std::filesystem::path& path, const struct stat&) {
  const std::string fix = ": it must be readable by its owner alone (icacls \"" + path.string() +
                          "\" /inheritance:r /grant:r \"%USERNAME%:F\")";
  PSID owner = nullptr;
  PACL dacl = nullptr;
  // `owner` and `dacl` point into this block, so it is freed only after the loop has finished with
  // both.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS)
    return "has an access list that cannot be read" + fix;
  std::optional<std::string> problem;
  // A null list grants everyone access, while a list that is present but has no entries grants
  // nothing and leaves `problem` unset.
  if (dacl == nullptr) problem = "can be read by everyone" + fix;
  for (DWORD i = 0; dacl != nullptr && !problem && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kReads) == 0) continue;
    // The SID is stored inside the entry itself, starting at this field.
    PSID who = &allowed->SidStart;
    // Creator Owner is a placeholder that inheritance replaces with the SID of whoever creates the
    // object.
    if (::EqualSid(who, owner) || ::IsWellKnownSid(who, WinLocalSystemSid) ||
        ::IsWellKnownSid(who, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(who, WinCreatorOwnerSid))
      continue;
    problem = "can be read by " + nameOf(who) + fix;
  }
  ::LocalFree(sd);
  return problem;
}

}  // namespace grapplon::platform
