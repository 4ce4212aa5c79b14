#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <vector>

#include "platform/win32/shared_folder.hpp"

namespace velk::platform {
namespace {

// A well-known account's SID, held for the test.
class Sid {
public:
    explicit Sid(WELL_KNOWN_SID_TYPE type) : m_bytes(SECURITY_MAX_SID_SIZE) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        CreateWellKnownSid(type, nullptr, get(), &size);
    }
    PSID get() { return m_bytes.data(); }

private:
    std::vector<std::byte> m_bytes;
};

// A folder's access list with the given allowing entries.
class Acl {
public:
    Acl() : m_bytes(1024) {
        InitializeAcl(get(), static_cast<DWORD>(m_bytes.size()), ACL_REVISION);
    }
    Acl& allow(PSID sid, ACCESS_MASK mask, DWORD flags = 0) {
        AddAccessAllowedAceEx(get(), ACL_REVISION, flags, mask, sid);
        return *this;
    }
    PACL get() { return reinterpret_cast<PACL>(m_bytes.data()); }

private:
    std::vector<std::byte> m_bytes;
};

// Only an account other than the user, the folder's owner and the system's own, allowed to
// add to the folder itself, makes it a shared folder.
TEST(PlatformSharedFolder, AFolderIsSharedWhenAnotherAccountMayAddToIt) {
    Sid owner(WinBuiltinUsersSid);  // stands for the folder's owner
    Sid user(WinInteractiveSid);    // stands for the user
    Sid everyone(WinWorldSid);
    Sid authenticated(WinAuthenticatedUserSid);
    Sid system(WinLocalSystemSid);
    Sid administrators(WinBuiltinAdministratorsSid);
    Sid creator(WinCreatorOwnerSid);
    const ACCESS_MASK read = FILE_GENERIC_READ | FILE_TRAVERSE;
    struct Case {
        const char* name;
        Acl acl;
        bool shared;
    };
    Case cases[] = {
        {"private", Acl().allow(user.get(), GENERIC_ALL).allow(owner.get(), FILE_ALL_ACCESS),
         false},
        {"system's own",
         Acl().allow(system.get(), GENERIC_ALL).allow(administrators.get(), GENERIC_ALL), false},
        {"read by everyone", Acl().allow(everyone.get(), read), false},
        {"files by everyone", Acl().allow(everyone.get(), read | FILE_ADD_FILE), true},
        {"folders by signed-in users", Acl().allow(authenticated.get(), FILE_ADD_SUBDIRECTORY),
         true},
        {"handed down only",
         Acl().allow(everyone.get(), GENERIC_ALL, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE), false},
        {"creator owner, who no one is", Acl().allow(creator.get(), GENERIC_ALL), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::others_may_add_to(c.acl.get(), owner.get(), user.get()), c.shared);
    }
    EXPECT_TRUE(win32::others_may_add_to(nullptr, owner.get(), user.get()));
}

}  // namespace
}  // namespace velk::platform
