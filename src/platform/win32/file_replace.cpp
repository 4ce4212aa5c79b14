// Replacing a file's content the way a careful editor saves it.

// windows.h before the headers that need its types.
// clang-format off
#include "platform/file_replace.hpp"

#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/safety_copy.hpp"
#include "platform/signals.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/file_identity.hpp"
#include "platform/win32/file_links.hpp"
#include "platform/win32/handle_io.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/renamed_file.hpp"
#include "platform/win32/system.hpp"
#include "platform/writer_probe.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

using win32::copy_bytes;
using win32::Handle;
using win32::last_error_text;
using win32::system_error_text;
using win32::system_name;
using win32::write_all;

// A security descriptor whose access list grants the current user alone, protected from the
// rights that the folder would otherwise hand down.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() {
        HANDLE token_handle = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token_handle)) {
            return;
        }
        const Handle token(token_handle);
        DWORD size = 0;
        GetTokenInformation(token_handle, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        if (size == 0 ||
            !GetTokenInformation(token_handle, TokenUser, m_user.data(), size, &size)) {
            return;
        }
        EXPLICIT_ACCESSW grant{};
        grant.grfAccessPermissions = GENERIC_ALL;
        grant.grfAccessMode = SET_ACCESS;
        grant.grfInheritance = NO_INHERITANCE;
        grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        grant.Trustee.TrusteeType = TRUSTEE_IS_USER;
        grant.Trustee.ptstrName =
            static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid);
        if (SetEntriesInAclW(1, &grant, nullptr, &m_acl) != ERROR_SUCCESS) {
            m_acl = nullptr;
            return;
        }
        if (!InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&m_descriptor, TRUE, m_acl, FALSE) ||
            !SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return;
        }
        m_attributes = {sizeof(SECURITY_ATTRIBUTES), &m_descriptor, FALSE};
        m_ready = true;
    }
    ~OwnerOnlySecurity() { LocalFree(m_acl); }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // Absent when the access list could not be built: the caller refuses to write then.
    SECURITY_ATTRIBUTES* attributes() { return m_ready ? &m_attributes : nullptr; }
    PACL acl() const { return m_ready ? m_acl : nullptr; }

private:
    std::vector<std::uint8_t> m_user;
    PACL m_acl = nullptr;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ready = false;
};

Unexpected<ReplaceError> failure(std::string text) {
    return Unexpected(ReplaceError{false, std::move(text)});
}

// Opens an existing file, folder or device only to read its facts.
Handle open_for_facts(const fs::path& path) {
    HANDLE raw = CreateFileW(system_name(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

std::optional<FileStamp> stamp_of(HANDLE file) {
    // Ticks of 100 ns from 1601 to 1970.
    constexpr std::int64_t k_epoch_ticks = 116444736000000000;
    constexpr std::int64_t k_ns_per_tick = 100;
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == nullptr || !GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    const auto wide = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32U) | low;
    };
    const auto ticks = static_cast<std::int64_t>(
        wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return FileStamp{info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
                     wide(info.nFileSizeHigh, info.nFileSizeLow),
                     (ticks - k_epoch_ticks) * k_ns_per_tick};
}

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(L".");
}

// The start every temporary name of `path` shares.
detail::NativeName temporary_prefix(const fs::path& path) {
    return detail::leftover_prefix(path, detail::LeftoverKind::Temporary, folder_of(path));
}

fs::path temporary_path(const fs::path& path) {
    return detail::writer_tagged_path(folder_of(path), temporary_prefix(path));
}

// A run killed between making its temporary file and the rename leaves it behind, and it may
// hold a secret: such files of `path` whose writer no longer runs are removed, and so are its
// safety copies. The folder of the temporary files is named in the form that reaches it past
// MAX_PATH.
void remove_leftovers(const fs::path& path) {
    detail::remove_leftovers(fs::path(system_name(folder_of(path))), temporary_prefix(path));
    detail::remove_leftover_copies(path);
}

// Truncates the open `file` to nothing.
bool truncate(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Every byte of `from`, from its start, written to `to`.
// A file on disk written in place through the handle it was opened with (for reading and
// writing).
class HandleInPlace final : public detail::InPlaceFile {
public:
    explicit HandleInPlace(HANDLE file) : m_file(file) {}

    bool empty() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_file, &size) && size.QuadPart == 0;
    }

    Result<void, std::string> save_to(const fs::path& copy) override {
        OwnerOnlySecurity security;
        if (security.attributes() == nullptr) {
            return Unexpected(last_error_text());
        }
        const std::wstring name = system_name(copy);
        HANDLE raw = CreateFileW(name.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            return Unexpected(last_error_text());
        }
        Handle saved(raw);
        if (!copy_bytes(m_file, raw) || !FlushFileBuffers(raw)) {
            const std::string text = last_error_text();
            saved.reset();
            DeleteFileW(name.c_str());
            return Unexpected(text);
        }
        return {};
    }

    Result<void, std::string> overwrite(std::string_view bytes) override {
        if (!truncate(m_file) || !write_all(m_file, bytes) || !FlushFileBuffers(m_file)) {
            return Unexpected(last_error_text());
        }
        return {};
    }

    Result<void, std::string> restore_from(const fs::path& copy) override {
        HANDLE raw = CreateFileW(system_name(copy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            return Unexpected(last_error_text());
        }
        const Handle saved(raw);
        if (!truncate(m_file) || !copy_bytes(raw, m_file) || !FlushFileBuffers(m_file)) {
            return Unexpected(last_error_text());
        }
        return {};
    }

private:
    HANDLE m_file;
};

// What the options forbid writing through, told before anything is written.
std::optional<ReplaceError> refusal(const fs::path& link_or_file, const ReplaceOptions& options) {
    const std::string named = "'" + from_wide(link_or_file.wstring()) + "'";
    const DWORD own = GetFileAttributesW(system_name(link_or_file).c_str());
    if (options.refuse_links && own != INVALID_FILE_ATTRIBUTES &&
        (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return ReplaceError{false, named + " is a symbolic link, not a regular file", true};
    }
    const Handle facts = open_for_facts(link_or_file);
    if (!options.regular_only || !facts) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(facts.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(facts.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ReplaceError{false, named + " is not a regular file", true};
    }
    return std::nullopt;
}

// The errors of a file that another program holds open, or is about to let go of.
bool in_use(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

// What the user is told when every way to the file is blocked by another program.
std::string in_use_text(DWORD error) {
    return error == ERROR_ACCESS_DENIED ? system_error_text(error)
                                        : "File is in use by another program";
}

// Runs `attempt` until it succeeds or fails for another reason than a holder of the file, for
// about a second in all: an indexer or a virus scanner lets go of a file it has just opened
// soon after. The last error stays the thread's.
template <typename Attempt>
bool retry_while_in_use(Attempt attempt) {
    constexpr int k_attempts = 20;
    constexpr DWORD k_pause_ms = 50;
    for (int tried = 1;; ++tried) {
        if (attempt()) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!in_use(error) || tried == k_attempts) {
            SetLastError(error);
            return false;
        }
        Sleep(k_pause_ms);
    }
}

// Opens `path` as it is, then truncates and writes it: for files a new file cannot stand in for.
// A file on disk keeps a copy of its old bytes until the new ones are flushed.
Result<FileStamp, ReplaceError> write_in_place(const fs::path& path, std::string_view content,
                                               const ReplaceOptions& options) {
    OwnerOnlySecurity security;
    const std::wstring name = system_name(path);
    const DWORD dac = options.owner_only ? WRITE_DAC : 0;
    const auto open = [&](DWORD access) {
        return CreateFileW(name.c_str(), access | dac, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // Read access is for the copy; a device (the console) or a file the user may only write is
    // opened for writing alone, and a file on disk is then refused for want of a copy.
    HANDLE raw = open(GENERIC_READ | GENERIC_WRITE);
    if (raw == INVALID_HANDLE_VALUE) {
        raw = open(GENERIC_WRITE);
    }
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return failure(in_use(error) ? in_use_text(error) : system_error_text(error));
    }
    const Handle file(raw);
    const bool disk = GetFileType(raw) == FILE_TYPE_DISK;
    // Other names of the file share its access list: a secret must not stay open to others.
    if (disk && options.owner_only &&
        (security.acl() == nullptr ||
         SetSecurityInfo(raw, SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, security.acl(), nullptr) != ERROR_SUCCESS)) {
        return failure(system_error_text(ERROR_ACCESS_DENIED));
    }
    if (disk) {
        HandleInPlace in_place(raw);
        if (auto written =
                detail::overwrite_keeping_a_copy(in_place, path, content, options.still_unchanged);
            !written) {
            return Unexpected(std::move(written).error());
        }
    } else {
        // A device or a pipe holds no content that a half-done write could spoil.
        if (options.still_unchanged && !options.still_unchanged()) {
            return Unexpected(ReplaceError{true, {}});
        }
        if (!write_all(raw, content)) {
            return failure(last_error_text());
        }
    }
    const FileStamp stamp = stamp_of(raw).value_or(FileStamp{});
    if (options.landing) {
        options.landing(stamp);
    }
    return stamp;
}

// True when every program that holds `path` open lets it be read and deleted, as ReplaceFileW
// needs; asked first, since a ReplaceFileW that fails may leave a file of its own behind.
bool may_be_deleted(const std::wstring& path) {
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(raw);
    return true;
}

// Puts the complete `temporary` in the place of `path`. A rename is tried first, and again
// while another program holds the file; then ReplaceFileW, which gets past a holder that lets
// the file be deleted. A secret's private access list is not given to ReplaceFileW, which would
// merge the old file's into it. False with the thread's last error when the file stays as it
// was; `stranded` tells, when the new content stays under the temporary name with the old file
// gone or aside, where they are.
bool move_into_place(const std::wstring& temporary, const std::wstring& path, bool exists,
                     bool owner_only, std::optional<std::string>& stranded) {
    const auto rename = [&] {
        return MoveFileExW(temporary.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    };
    if (retry_while_in_use(rename)) {
        return true;
    }
    const DWORD renaming = GetLastError();
    if (!exists || owner_only || !in_use(renaming) || !may_be_deleted(path)) {
        SetLastError(renaming);
        return false;
    }
    const std::optional<FileStamp> old = file_stamp(path);
    if (ReplaceFileW(path.c_str(), temporary.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
        return true;
    }
    const DWORD replacing = GetLastError();
    // The old file is gone and the new one still has its temporary name: it only has to move.
    if (replacing == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        if (retry_while_in_use(rename)) {
            return true;
        }
        stranded = last_error_text() + "; the new content is in " +
                   from_wide(win32::ordinary_path(temporary).wstring());
        return false;
    }
    // The old file is aside under a name of the system's choosing, the new one unmoved.
    if (replacing == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        win32::SettledReplacement settled = win32::settle_unmoved_replacement(
            win32::ordinary_path(temporary), win32::ordinary_path(path), old,
            [&] { return retry_while_in_use(rename); });
        if (settled.outcome == win32::SettledReplacement::Replaced) {
            return true;
        }
        if (settled.outcome == win32::SettledReplacement::BothKept) {
            stranded = std::move(settled.text);
        }
    }
    SetLastError(renaming);
    return false;
}

Result<FileStamp, ReplaceError> replace(const fs::path& link_or_file, std::string_view content,
                                        const ReplaceOptions& options) {
    if (link_or_file.empty()) {
        return failure(system_error_text(ERROR_FILE_NOT_FOUND));
    }
    if (auto refused = refusal(link_or_file, options)) {
        return Unexpected(std::move(*refused));
    }
    // A file kept as a link stays a link: its target is replaced.
    auto followed = win32::follow_links(link_or_file, win32::look_up_entry);
    if (!followed) {
        return Unexpected(std::move(followed).error());
    }
    const fs::path& path = *followed;
    const std::wstring name = system_name(path);
    // A folder, or a file marked read-only, is not replaced.
    const DWORD attributes_now = GetFileAttributesW(name.c_str());
    if (attributes_now != INVALID_FILE_ATTRIBUTES &&
        (attributes_now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return failure(system_error_text(ERROR_ACCESS_DENIED));
    }
    bool exists = false;
    if (const Handle facts = open_for_facts(path)) {
        exists = true;
        BY_HANDLE_FILE_INFORMATION info{};
        // A device, a pipe or the console cannot be replaced, and a new file would split from
        // the file's other names.
        if (GetFileType(facts.get()) != FILE_TYPE_DISK ||
            (GetFileInformationByHandle(facts.get(), &info) && info.nNumberOfLinks > 1)) {
            return write_in_place(path, content, options);
        }
    }
    OwnerOnlySecurity security;
    SECURITY_ATTRIBUTES* attributes = nullptr;
    if (options.owner_only) {
        attributes = security.attributes();
        if (attributes == nullptr) {
            return failure(last_error_text());
        }
    }
    // Interrupted from here to the rename, a run would leave its temporary file behind.
    const detail::HeldSignals held;
    const fs::path temporary = temporary_path(path);
    const std::wstring temporary_name = system_name(temporary);
    // Readable too, for its compression to be set.
    HANDLE raw = CreateFileW(
        temporary_name.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, attributes, CREATE_NEW,
        exists ? win32::creation_attributes(name) : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        // The folder is closed to new files, the file itself may still be open to writing.
        if (exists && GetLastError() == ERROR_ACCESS_DENIED) {
            return write_in_place(path, content, options);
        }
        return failure(last_error_text());
    }
    Handle file(raw);
    const auto give_up = [&](std::string text) {
        file.reset();
        DeleteFileW(temporary_name.c_str());
        return failure(std::move(text));
    };
    if (!write_all(raw, content) || !FlushFileBuffers(raw)) {
        return give_up(last_error_text());
    }
    // The new file is the same file to its users: it keeps what they set on the old one. A
    // secret keeps the private access list it was made with.
    if (exists && !win32::keep_identity(name, raw, !options.owner_only)) {
        file.reset();
        DeleteFileW(temporary_name.c_str());
        return write_in_place(path, content, options);
    }
    file.reset();
    // A rename keeps the file and its time stamps: this is the stamp it lands with.
    const std::optional<FileStamp> written = stamp_of(open_for_facts(temporary).get());
    if ((options.still_unchanged && !options.still_unchanged()) ||
        (options.yield_to_writers && held_open_for_writing(path))) {
        DeleteFileW(temporary_name.c_str());
        return Unexpected(ReplaceError{true, {}});
    }
    if (options.landing && written) {
        options.landing(*written);
    }
    std::optional<std::string> stranded;
    if (!move_into_place(temporary_name, name, exists, options.owner_only, stranded)) {
        const DWORD error = GetLastError();
        if (stranded) {
            return failure(std::move(*stranded));
        }
        if (exists && in_use(error)) {
            // Held by a program that lets it be written, not renamed: it is written in place.
            DeleteFileW(temporary_name.c_str());
            return write_in_place(path, content, options);
        }
        return give_up(system_error_text(error));
    }
    remove_leftovers(path);
    return file_stamp(path).value_or(written.value_or(FileStamp{}));
}

Result<void, std::string> plain(Result<FileStamp, ReplaceError> replaced) {
    if (!replaced) {
        return Unexpected(std::move(replaced).error().text);
    }
    return {};
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    return stamp_of(open_for_facts(path).get());
}

Result<FileStamp, ReplaceError> replace_file_content(const fs::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options) {
    return replace(link_or_file, content, options);
}

Result<void, std::string> write_file_atomically(const fs::path& link_or_file,
                                                std::string_view content, bool owner_only) {
    ReplaceOptions options;
    options.owner_only = owner_only;
    return plain(replace(link_or_file, content, options));
}

Result<void, std::string> append_file_atomically(const fs::path& link_or_file,
                                                 std::string_view tail) {
    std::string content;
    // Asked of the system itself: the C++ library's look fails past MAX_PATH, which would make
    // the old content count as none. A link to nothing has none.
    auto followed = win32::follow_links(link_or_file, win32::look_up_entry);
    if (!followed) {
        return Unexpected(std::move(followed).error().text);
    }
    auto found = win32::look_up_entry(*followed);
    if (!found) {
        return Unexpected(system_error_text(found.error()));
    }
    if (found->kind != win32::PathEntry::Missing) {
        auto old = read_file_bytes(link_or_file);
        if (!old) {
            return Unexpected(std::move(old).error());
        }
        content = std::move(old).value();
    }
    content += tail;
    return write_file_atomically(link_or_file, content, false);
}

Result<void, std::string> copy_file_atomically(const fs::path& from, const fs::path& to) {
    auto content = read_file_bytes(from);
    if (!content) {
        return Unexpected(std::move(content).error());
    }
    return write_file_atomically(to, *content, false);
}

}  // namespace velk::platform
