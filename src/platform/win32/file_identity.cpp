#include "platform/win32/file_identity.hpp"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>
// clang-format on

#include <memory>
#include <string_view>

#include "platform/win32/file_links.hpp"
#include "platform/win32/handle_io.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform::win32 {

namespace {

// The attributes that say how a user treats the file; read-only stops a replacement earlier,
// and compression and encryption are not attributes one sets.
constexpr DWORD k_user_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};

// The name of the stream `stream` (":name:$DATA") of the file named `file`.
std::wstring stream_name(const std::wstring& file, std::wstring_view stream) {
    return system_name(std::filesystem::path(file + std::wstring(stream)));
}

// Copies one named stream; one that the new file has already (handed down with it) stays.
bool copy_stream(const std::wstring& from, const std::wstring& to) {
    constexpr DWORD k_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE raw = CreateFileW(from.c_str(), GENERIC_READ, k_share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return false;
    }
    const Handle source(raw);
    raw = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_EXISTS;
    }
    const Handle copy(raw);
    return copy_bytes(source.get(), copy.get()) && FlushFileBuffers(copy.get());
}

// The named data streams of `existing` (Zone.Identifier, the mark of the web that tells a
// downloaded script from the user's own, among them) go to `fresh`.
bool keep_named_streams(const std::wstring& existing, HANDLE fresh) {
    WIN32_FIND_STREAM_DATA stream{};
    HANDLE raw = FindFirstStreamW(existing.c_str(), FindStreamInfoStandard, &stream, 0);
    if (raw == INVALID_HANDLE_VALUE) {
        // No stream at all (a folder's entry, say), or a file system that keeps none.
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER ||
               error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
               error == ERROR_CALL_NOT_IMPLEMENTED;
    }
    const std::unique_ptr<void, FindCloser> streams(raw);
    const std::wstring fresh_name = final_path(fresh).native();
    do {
        const std::wstring_view name(stream.cStreamName);
        if (name == L"::$DATA") {
            continue;
        }
        if (fresh_name.empty() ||
            !copy_stream(stream_name(existing, name), stream_name(fresh_name, name))) {
            return false;
        }
    } while (FindNextStreamW(raw, &stream));
    return GetLastError() == ERROR_HANDLE_EOF;
}

// The new file is compressed as the old one is, whatever its folder hands down.
bool keep_compression(DWORD attributes, HANDLE fresh) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(fresh, &info)) {
        return false;
    }
    const bool wanted = (attributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    if (wanted == ((info.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0)) {
        return true;
    }
    USHORT state = wanted ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    return DeviceIoControl(fresh, FSCTL_SET_COMPRESSION, &state, sizeof(state), nullptr, 0,
                           &returned, nullptr) != 0;
}

// An encrypted file is replaced only by an encrypted one (see creation_attributes).
bool kept_encrypted(DWORD attributes, HANDLE fresh) {
    if ((attributes & FILE_ATTRIBUTE_ENCRYPTED) == 0) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(fresh, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
}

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

DWORD creation_attributes(const std::wstring& existing) {
    const DWORD attributes = GetFileAttributesW(existing.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0
               ? FILE_ATTRIBUTE_ENCRYPTED
               : FILE_ATTRIBUTE_NORMAL;
}

bool keep_identity(const std::wstring& existing, HANDLE fresh, bool access_list) {
    const DWORD attributes = GetFileAttributesW(existing.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && kept_encrypted(attributes, fresh) &&
           keep_compression(attributes, fresh) && keep_named_streams(existing, fresh) &&
           keep_attributes(attributes, fresh) &&
           (!access_list || keep_access_list(existing, fresh));
}

}  // namespace velk::platform::win32
