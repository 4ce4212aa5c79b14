#include "platform/win32/file_identity.hpp"

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <memory>

namespace velk::platform::win32 {

namespace {

// The attributes that say how a user treats the file; read-only stops a replacement earlier,
// and compression and encryption are not attributes one sets.
constexpr DWORD k_user_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

bool keep_attributes(DWORD attributes, HANDLE fresh) {
    const DWORD kept = attributes & k_user_attributes;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(fresh, FileBasicInfo, &info, sizeof(info))) {
        return false;
    }
    if ((info.FileAttributes & k_user_attributes) == kept) {
        return true;
    }
    info.FileAttributes = (info.FileAttributes & ~k_user_attributes) | kept;
    if (info.FileAttributes == 0) {
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Times of zero are left as they are.
    info.CreationTime.QuadPart = 0;
    info.LastAccessTime.QuadPart = 0;
    info.LastWriteTime.QuadPart = 0;
    info.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(fresh, FileBasicInfo, &info, sizeof(info)) != 0;
}

bool keep_access_list(const std::wstring& existing, HANDLE fresh) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoW(existing.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS) {
        return false;
    }
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(raw, &control, &revision)) {
        return false;
    }
    if ((control & SE_DACL_PROTECTED) != 0 || dacl == nullptr) {
        // A list that inherits nothing (or none at all, which grants everyone) is the file's
        // own whole.
        return SetSecurityInfo(fresh, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }
    std::vector<std::byte> own = own_entries(*dacl);
    if (own.empty()) {
        // The new file in the same folder inherits the same entries by itself.
        return true;
    }
    return SetSecurityInfo(fresh, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                           nullptr, nullptr, reinterpret_cast<PACL>(own.data()),
                           nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::vector<std::byte> own_entries(const ACL& acl) {
    auto* list = const_cast<ACL*>(&acl);
    std::vector<const ACE_HEADER*> kept;
    DWORD size = sizeof(ACL);
    for (DWORD index = 0; index < acl.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry)) {
            return {};
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERITED_ACE) == 0) {
            kept.push_back(header);
            size += header->AceSize;
        }
    }
    if (kept.empty()) {
        return {};
    }
    // An access list is aligned on a DWORD boundary, as its entries are.
    std::vector<std::byte> own((size + 3U) & ~3U);
    auto* fresh = reinterpret_cast<PACL>(own.data());
    if (!InitializeAcl(fresh, static_cast<DWORD>(own.size()), acl.AclRevision)) {
        return {};
    }
    for (const ACE_HEADER* header : kept) {
        if (!AddAce(fresh, acl.AclRevision, MAXDWORD, const_cast<ACE_HEADER*>(header),
                    header->AceSize)) {
            return {};
        }
    }
    return own;
}

bool keep_identity(const std::wstring& existing, HANDLE fresh, bool access_list) {
    const DWORD attributes = GetFileAttributesW(existing.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && keep_attributes(attributes, fresh) &&
           (!access_list || keep_access_list(existing, fresh));
}

}  // namespace velk::platform::win32
