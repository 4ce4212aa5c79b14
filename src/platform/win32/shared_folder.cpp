#include "platform/win32/shared_folder.hpp"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform::win32 {

namespace {

namespace fs = std::filesystem;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// An object's owner and access list, as its security descriptor holds them.
struct Security {
    std::unique_ptr<void, LocalFreer> descriptor;
    PSID owner = nullptr;
    PACL acl = nullptr;
};

bool read_security(HANDLE object, SECURITY_INFORMATION wanted, Security& security) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, wanted, &security.owner, nullptr, &security.acl,
                        nullptr, &raw) != ERROR_SUCCESS) {
        return false;
    }
    security.descriptor.reset(raw);
    return security.owner != nullptr;
}

// Opened to read its owner and access list; `entry` itself where it is a link.
Handle open_for_security(const fs::path& path, bool entry) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE raw = CreateFileW(system_name(path).c_str(), READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, flags, nullptr);
    return Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

// The accounts that may write anywhere in any case: a link of theirs is no trap.
bool is_system_account(PSID sid) {
    return IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

}  // namespace

bool others_may_add_to(const ACL* acl, PSID owner, PSID user) {
    if (acl == nullptr) {
        return true;
    }
    constexpr ACCESS_MASK k_adds =
        FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
    auto* list = const_cast<ACL*>(acl);
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry)) {
            return true;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only handed down to what the folder holds says nothing of the folder.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        auto* sid = reinterpret_cast<PSID>(const_cast<DWORD*>(&allowed->SidStart));
        // No one signs in as the creator owner: the entry stands for whoever makes a file.
        if ((allowed->Mask & k_adds) != 0 && !EqualSid(sid, owner) &&
            (user == nullptr || !EqualSid(sid, user)) && !is_system_account(sid) &&
            !IsWellKnownSid(sid, WinCreatorOwnerSid)) {
            return true;
        }
    }
    return false;
}

bool left_by_another_user(const fs::path& link) {
    const fs::path parent = link.parent_path();
    const Handle folder = open_for_security(parent.empty() ? fs::path(L".") : parent, false);
    Security shared;
    // A folder whose rights cannot be read is taken as one of its owner's own.
    if (!folder || !read_security(folder.get(),
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, shared)) {
        return false;
    }
    const std::vector<std::byte> user = process_user();
    const PSID user_sid = user.empty() ? nullptr : const_cast<std::byte*>(user.data());
    if (!others_may_add_to(shared.acl, shared.owner, user_sid)) {
        return false;
    }
    const Handle entry = open_for_security(link, true);
    Security own;
    if (!entry || !read_security(entry.get(), OWNER_SECURITY_INFORMATION, own)) {
        return true;
    }
    return !(user_sid != nullptr && EqualSid(own.owner, user_sid)) &&
           !EqualSid(own.owner, shared.owner) && !is_system_account(own.owner);
}

}  // namespace velk::platform::win32
