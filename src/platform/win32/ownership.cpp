#include "platform/win32/ownership.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <memory>

#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform::win32 {

namespace {

constexpr ACCESS_MASK k_read_rights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
constexpr ACCESS_MASK k_replace_rights =
    DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
constexpr ACCESS_MASK k_write_rights =
    k_replace_rights | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | GENERIC_WRITE;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The SID of the user this process runs as.
std::unique_ptr<void, LocalFreer> current_user_sid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return nullptr;
    }
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
    std::unique_ptr<void, LocalFreer> buffer(LocalAlloc(LMEM_FIXED, size));
    if (!buffer || !GetTokenInformation(raw, TokenUser, buffer.get(), size, &size)) {
        return nullptr;
    }
    const PSID sid = static_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    std::unique_ptr<void, LocalFreer> copy(LocalAlloc(LMEM_FIXED, length));
    if (!copy || !CopySid(length, copy.get(), sid)) {
        return nullptr;
    }
    return copy;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) {
    std::array<BYTE, SECURITY_MAX_SID_SIZE> known{};
    DWORD size = known.size();
    return CreateWellKnownSid(type, nullptr, known.data(), &size) && EqualSid(sid, known.data());
}

// The user, SYSTEM or the Administrators.
bool is_trusted(PSID sid, PSID user) {
    return (user != nullptr && EqualSid(sid, user)) || is_well_known(sid, WinLocalSystemSid) ||
           is_well_known(sid, WinBuiltinAdministratorsSid);
}

Result<PathAccess, std::string> judge(PSID owner, PACL dacl, AddRights add) {
    const auto user = current_user_sid();
    if (!user) {
        return Unexpected(last_error_text());
    }
    PathAccess access;
    access.exists = true;
    access.foreign_owner = owner == nullptr || !is_trusted(owner, user.get());
    if (dacl == nullptr) {
        // No list at all: everyone may do everything.
        access.writable_by_others = access.readable_by_others = access.by_access_list = true;
        return access;
    }
    const ACCESS_MASK write = add == AddRights::Count ? k_write_rights : k_replace_rights;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) {
            return Unexpected(last_error_text());
        }
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        // Denials only take away, and an entry only for what is made inside grants nothing here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        auto* sid = const_cast<DWORD*>(&allowed->SidStart);
        if (is_trusted(sid, user.get())) {
            continue;
        }
        access.writable_by_others = access.writable_by_others || (allowed->Mask & write) != 0;
        access.readable_by_others =
            access.readable_by_others || (allowed->Mask & k_read_rights) != 0;
    }
    access.by_access_list = access.writable_by_others || access.readable_by_others;
    return access;
}

}  // namespace

Result<PathAccess, std::string> access_of(HANDLE handle, AddRights add) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        return Unexpected(system_error_text(error));
    }
    const std::unique_ptr<void, LocalFreer> held(descriptor);
    return judge(owner, dacl, add);
}

Result<PathAccess, std::string> access_at(const std::filesystem::path& path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = system_name(path);
    const DWORD error = GetNamedSecurityInfoW(
        name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
        nullptr, &dacl, nullptr, &descriptor);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return PathAccess{};
    }
    if (error != ERROR_SUCCESS) {
        return Unexpected(system_error_text(error));
    }
    const std::unique_ptr<void, LocalFreer> held(descriptor);
    return judge(owner, dacl, AddRights::Count);
}

}  // namespace velk::platform::win32
