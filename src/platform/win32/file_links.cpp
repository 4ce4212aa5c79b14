#include "platform/win32/file_links.hpp"

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "platform/wide_text.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/shared_folder.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform::win32 {

namespace fs = std::filesystem;

namespace {

// Links followed before a path counts as a loop, as the system counts them.
constexpr int k_max_links = 63;

// The head of the reparse data of a symbolic link or a junction: the tag, the data's size, a
// reserved word, then the substitute name's offset and size and the print name's (in bytes,
// from the path buffer), a symbolic link's flags, and the path buffer.
constexpr std::size_t k_names_offset = 8;
constexpr std::size_t k_link_buffer_offset = 20;
constexpr std::size_t k_junction_buffer_offset = 16;
constexpr ULONG k_relative_link = 1;

std::uint16_t read_u16(const std::vector<std::byte>& data, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, data.data() + at, sizeof(value));
    return value;
}

// The path a link or junction names, from its reparse data.
Result<fs::path, DWORD> stored_target(HANDLE link, DWORD tag) {
    std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr)) {
        return Unexpected(GetLastError());
    }
    const bool symbolic = tag == static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK);
    const std::size_t buffer = symbolic ? k_link_buffer_offset : k_junction_buffer_offset;
    const std::size_t name_at = read_u16(data, k_names_offset);
    const std::size_t name_size = read_u16(data, k_names_offset + 2);
    if (got < buffer || buffer + name_at + name_size > got) {
        return Unexpected(static_cast<DWORD>(ERROR_INVALID_REPARSE_DATA));
    }
    ULONG flags = 0;
    if (symbolic) {
        std::memcpy(&flags, data.data() + k_names_offset + 8, sizeof(flags));
    }
    std::wstring name(name_size / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), data.data() + buffer + name_at, name.size() * sizeof(wchar_t));
    if ((flags & k_relative_link) != 0) {
        return fs::path(name);
    }
    // The system's own namespace, "\??\C:\...", is the \\?\ form to a program.
    if (name.starts_with(L"\\??\\")) {
        name[1] = L'\\';
    }
    return ordinary_path(name);
}

bool is_link_tag(DWORD tag) {
    return tag == static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK) ||
           tag == static_cast<DWORD>(IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

fs::path final_path(HANDLE file) {
    const DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    if (needed == 0) {
        return {};
    }
    std::wstring name(needed, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, name.data(), needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) {
        return {};
    }
    name.resize(length);
    return ordinary_path(name);
}

Result<fs::path, ReplaceError> follow_links(const fs::path& given, const EntryLookup& look_up) {
    const auto failure = [](DWORD code) {
        return Unexpected(ReplaceError{false, system_error_text(code)});
    };
    fs::path current = given;
    // Where the system says the first link leads, when its target exists; the links after it
    // are looked at all the same, each for who made it.
    fs::path resolved;
    for (int links = 0;; ++links) {
        auto entry = look_up(current);
        if (!entry) {
            return failure(entry.error());
        }
        if (entry->kind != PathEntry::Link) {
            return resolved.empty() ? current : resolved;
        }
        if (entry->left_by_another_user) {
            return Unexpected(ReplaceError{false,
                                           "'" + from_wide(current.wstring()) +
                                               "' is a link another user made in a shared "
                                               "folder; it is not followed",
                                           true});
        }
        if (resolved.empty()) {
            resolved = entry->resolved;
        }
        if (links == k_max_links) {
            return failure(ERROR_CANT_RESOLVE_FILENAME);
        }
        current =
            entry->target.is_absolute() ? entry->target : current.parent_path() / entry->target;
    }
}

Result<PathEntry, DWORD> look_up_entry(const fs::path& path) {
    const std::wstring name = system_name(path);
    constexpr DWORD k_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE raw = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, k_share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return PathEntry{};
        }
        return Unexpected(error);
    }
    const Handle entry(raw);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(raw, FileAttributeTagInfo, &info, sizeof(info))) {
        // A device or a pipe has no such facts: it is no link.
        return PathEntry{PathEntry::File, false, {}, {}};
    }
    const bool reparse = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!reparse || !is_link_tag(info.ReparseTag)) {
        return PathEntry{PathEntry::File, reparse, {}, {}};
    }
    auto target = stored_target(raw, info.ReparseTag);
    if (!target) {
        return Unexpected(target.error());
    }
    PathEntry link{
        PathEntry::Link, true, {}, std::move(target).value(), left_by_another_user(path)};
    HANDLE followed = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, k_share, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (followed != INVALID_HANDLE_VALUE) {
        const Handle file(followed);
        link.resolved = final_path(followed);
    }
    return link;
}

}  // namespace velk::platform::win32
