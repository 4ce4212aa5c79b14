// What a careful replacement asks of Windows.

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/replace_backend.hpp"
#include "platform/safety_copy.hpp"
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

using detail::InPlaceFile;
using detail::NewFileLooks;
using detail::ReplaceTarget;
using detail::SystemFailure;
using detail::SystemResult;
using win32::copy_bytes;
using win32::Handle;
using win32::last_error_text;
using win32::system_error_text;
using win32::system_name;
using win32::write_all;

constexpr std::size_t k_chunk_size = std::size_t{64} * 1024;

// A security descriptor whose access list grants the current user alone, protected from the
// rights that the folder would otherwise hand down.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() : m_user(win32::process_user()) {
        if (m_user.empty()) {
            return;
        }
        EXPLICIT_ACCESSW grant{};
        grant.grfAccessPermissions = GENERIC_ALL;
        grant.grfAccessMode = SET_ACCESS;
        grant.grfInheritance = NO_INHERITANCE;
        grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        grant.Trustee.TrusteeType = TRUSTEE_IS_USER;
        grant.Trustee.ptstrName = static_cast<LPWSTR>(static_cast<PSID>(m_user.data()));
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
    std::vector<std::byte> m_user;
    PACL m_acl = nullptr;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ready = false;
};

Unexpected<ReplaceError> failure(std::string text) {
    return Unexpected(ReplaceError{false, std::move(text)});
}

Unexpected<SystemFailure> system_failure(DWORD error,
                                         SystemFailure::Then then = SystemFailure::Then::GiveUp) {
    return Unexpected(SystemFailure{system_error_text(error), then});
}

Result<void, std::string> last_failure() {
    return Unexpected(last_error_text());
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

// Truncates the open `file` to nothing.
bool truncate(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Reads up to `size` bytes into `into`; the count, or absent with the thread's last error.
std::optional<DWORD> read_some(HANDLE file, char* into, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(file, into, static_cast<DWORD>(size), &got, nullptr)) {
        return std::nullopt;
    }
    return got;
}

// Opens an existing file to read it, links followed.
Handle open_to_read(const fs::path& path) {
    HANDLE raw = CreateFileW(system_name(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

// A new file being written through its handle; its stamp is read once it is closed, since the
// system may set its time then.
class HandleNewFile final : public detail::NewFile {
public:
    HandleNewFile(HANDLE file, fs::path path) : m_file(file), m_path(std::move(path)) {}

    Result<void, std::string> write(std::string_view bytes) override {
        if (!write_all(m_file.get(), bytes)) {
            return last_failure();
        }
        return {};
    }

    SystemResult<FileStamp> finish() override {
        if (!FlushFileBuffers(m_file.get())) {
            return system_failure(GetLastError());
        }
        m_file.reset();
        const std::optional<FileStamp> stamp = stamp_of(open_for_facts(m_path).get());
        if (!stamp) {
            return system_failure(GetLastError());
        }
        return *stamp;
    }

private:
    Handle m_file;
    fs::path m_path;
};

// A file written in place through the handle it was opened with (for reading and writing where
// it could be).
class HandleInPlace final : public InPlaceFile {
public:
    HandleInPlace(HANDLE file, bool disk) : m_file(file), m_disk(disk) {}

    bool regular() override { return m_disk; }

    bool empty() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_file.get(), &size) && size.QuadPart == 0;
    }

    Result<void, std::string> save_to(const fs::path& copy) override {
        OwnerOnlySecurity security;
        if (security.attributes() == nullptr) {
            return last_failure();
        }
        const std::wstring name = system_name(copy);
        HANDLE raw = CreateFileW(name.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            return last_failure();
        }
        Handle saved(raw);
        if (!copy_bytes(m_file.get(), raw) || !FlushFileBuffers(raw)) {
            const std::string text = last_error_text();
            saved.reset();
            DeleteFileW(name.c_str());
            return Unexpected(text);
        }
        return {};
    }

    Result<void, std::string> truncate() override {
        if (!velk::platform::truncate(m_file.get())) {
            return last_failure();
        }
        return {};
    }

    Result<void, std::string> append_from(const fs::path& source) override {
        const Handle in = open_to_read(source);
        if (!in || !copy_bytes(in.get(), m_file.get())) {
            return last_failure();
        }
        return {};
    }

    Result<void, std::string> write(std::string_view bytes) override {
        if (!write_all(m_file.get(), bytes)) {
            return last_failure();
        }
        return {};
    }

    Result<void, std::string> flush() override {
        if (!FlushFileBuffers(m_file.get())) {
            return last_failure();
        }
        return {};
    }

    Result<FileStamp, std::string> stamp() override {
        const std::optional<FileStamp> stamp = stamp_of(m_file.get());
        if (!stamp) {
            return Unexpected(last_error_text());
        }
        return *stamp;
    }

    Result<void, std::string> close() override {
        m_file.reset();
        return {};
    }

private:
    Handle m_file;
    bool m_disk;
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

// The user this process runs as, for the owner of its files.
class CurrentUser {
public:
    // True when the user owns the file at `path`.
    bool owns(const fs::path& path) const {
        if (m_user.empty()) {
            return false;
        }
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        std::wstring name = system_name(path);
        if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                  nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
            return false;
        }
        const bool same =
            EqualSid(owner, static_cast<PSID>(const_cast<std::byte*>(m_user.data()))) != 0;
        LocalFree(descriptor);
        return same;
    }

private:
    std::vector<std::byte> m_user = win32::process_user();
};

// Windows tells a writer only by whether it holds the file now; nothing is leased.
class ProbeWatch final : public detail::WriterWatch {
public:
    explicit ProbeWatch(fs::path path) : m_path(std::move(path)) {}
    bool writing() override { return held_open_for_writing(m_path); }
    bool kept_alone(const fs::path& /*name*/) override { return true; }

private:
    fs::path m_path;
};

class WindowsBackend final : public detail::SystemBackendBase {
public:
    Result<ReplaceTarget, ReplaceError> resolve(const fs::path& link_or_file,
                                                const ReplaceOptions& options) override {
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
        // A folder, or a file marked read-only, is not replaced.
        const DWORD attributes_now = GetFileAttributesW(system_name(path).c_str());
        if (attributes_now != INVALID_FILE_ATTRIBUTES &&
            (attributes_now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
            return failure(system_error_text(ERROR_ACCESS_DENIED));
        }
        const Handle facts = open_for_facts(path);
        if (!facts) {
            return ReplaceTarget{ReplaceTarget::Create, path};
        }
        // A device, a pipe or the console cannot be replaced.
        if (GetFileType(facts.get()) != FILE_TYPE_DISK) {
            return ReplaceTarget{ReplaceTarget::InPlace, path};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const std::uint64_t links =
            GetFileInformationByHandle(facts.get(), &info) ? info.nNumberOfLinks : 1;
        return ReplaceTarget{ReplaceTarget::Replace, path, links};
    }

    Result<std::unique_ptr<InPlaceFile>, ReplaceError> open_in_place(
        const fs::path& path, bool /*resolved*/, const ReplaceOptions& options) override {
        OwnerOnlySecurity security;
        const std::wstring name = system_name(path);
        const DWORD dac = options.owner_only ? WRITE_DAC : 0;
        const auto open = [&](DWORD access) {
            return CreateFileW(name.c_str(), access | dac, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        // Read access is for the copy; a device (the console) or a file the user may only
        // write is opened for writing alone, and a file on disk is then refused for want of a
        // copy.
        HANDLE raw = open(GENERIC_READ | GENERIC_WRITE);
        if (raw == INVALID_HANDLE_VALUE) {
            raw = open(GENERIC_WRITE);
        }
        if (raw == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return failure(in_use(error) ? in_use_text(error) : system_error_text(error));
        }
        auto file = std::make_unique<HandleInPlace>(raw, GetFileType(raw) == FILE_TYPE_DISK);
        // Other names of the file share its access list: a secret must not stay open to others.
        if (file->regular() && options.owner_only &&
            (security.acl() == nullptr ||
             SetSecurityInfo(raw, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, security.acl(), nullptr) != ERROR_SUCCESS)) {
            return failure(system_error_text(ERROR_ACCESS_DENIED));
        }
        return std::unique_ptr<InPlaceFile>(std::move(file));
    }

    SystemResult<std::unique_ptr<detail::NewFile>> create(const fs::path& path,
                                                          const NewFileLooks& looks) override {
        OwnerOnlySecurity security;
        SECURITY_ATTRIBUTES* attributes = nullptr;
        if (looks.kind == NewFileLooks::OwnerOnly) {
            attributes = security.attributes();
            if (attributes == nullptr) {
                return system_failure(GetLastError());
            }
        }
        const std::wstring name = system_name(path);
        // The file whose identity the new one takes.
        const std::optional<fs::path> like = looks.kind == NewFileLooks::CopyOf
                                                 ? std::optional<fs::path>(looks.copied)
                                                 : looks.replaced;
        // Readable too, for its compression to be set; encrypted from its creation where that
        // file is.
        HANDLE raw = CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, attributes, CREATE_NEW,
            like ? win32::creation_attributes(system_name(*like)) : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            // The folder is closed to new files, the file itself may still be open to writing.
            const DWORD error = GetLastError();
            return system_failure(error, error == ERROR_ACCESS_DENIED
                                             ? SystemFailure::Then::WriteInPlace
                                             : SystemFailure::Then::GiveUp);
        }
        auto made = std::make_unique<HandleNewFile>(raw, path);
        // The new file is the same file to its users: it keeps what they set on the old one. A
        // secret keeps the private access list it was made with; a copy takes the copied
        // file's.
        const bool kept = !like || win32::keep_identity(system_name(*like), raw,
                                                        looks.kind != NewFileLooks::OwnerOnly);
        if (!kept) {
            const DWORD error = GetLastError();
            made.reset();
            DeleteFileW(name.c_str());
            return system_failure(error, looks.kind == NewFileLooks::CopyOf
                                             ? SystemFailure::Then::GiveUp
                                             : SystemFailure::Then::WriteInPlace);
        }
        return std::unique_ptr<detail::NewFile>(std::move(made));
    }

    void remove(const fs::path& path) override { DeleteFileW(system_name(path).c_str()); }

    std::optional<FileStamp> stamp(const fs::path& path) override { return file_stamp(path); }

    Result<void, ReadFailure> read_into(const fs::path& path, ContentSink& sink) override {
        const Handle file = open_to_read(path);
        if (!file) {
            const DWORD error = GetLastError();
            return Unexpected(
                ReadFailure{system_error_text(error),
                            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND});
        }
        std::vector<char> chunk(k_chunk_size);
        for (;;) {
            const std::optional<DWORD> got = read_some(file.get(), chunk.data(), chunk.size());
            if (!got) {
                return Unexpected(ReadFailure{last_error_text()});
            }
            if (*got == 0) {
                return {};
            }
            if (auto taken = sink.write(std::string_view(chunk.data(), *got)); !taken) {
                return Unexpected(ReadFailure{std::move(taken).error()});
            }
        }
    }

    Result<bool, std::string> same_content(const fs::path& a, const fs::path& b) override {
        const Handle first = open_to_read(a);
        const Handle second = open_to_read(b);
        if (!first || !second) {
            return Unexpected(last_error_text());
        }
        std::vector<char> left(k_chunk_size);
        std::vector<char> right(k_chunk_size);
        for (;;) {
            const std::optional<DWORD> got = read_some(first.get(), left.data(), left.size());
            if (!got) {
                return Unexpected(last_error_text());
            }
            DWORD matched = 0;
            while (matched < *got) {
                const std::optional<DWORD> other =
                    read_some(second.get(), right.data(), *got - matched);
                if (!other) {
                    return Unexpected(last_error_text());
                }
                if (*other == 0 ||
                    !std::equal(right.begin(), right.begin() + *other, left.begin() + matched)) {
                    return false;
                }
                matched += *other;
            }
            if (*got == 0) {
                const std::optional<DWORD> rest = read_some(second.get(), right.data(), 1);
                return rest && *rest == 0;
            }
        }
    }

    SystemResult<std::unique_ptr<detail::WriterWatch>> watch_writers(
        const fs::path& path) override {
        return std::unique_ptr<detail::WriterWatch>(std::make_unique<ProbeWatch>(path));
    }

    SystemResult<bool> trade_names(const fs::path& /*a*/, const fs::path& /*b*/) override {
        return false;
    }

    // A rename is tried first, and again while another program holds the file; then
    // ReplaceFileW, which gets past a holder that lets the file be deleted. A secret's private
    // access list is not given to ReplaceFileW, which would merge the old file's into it.
    SystemResult<std::optional<FileStamp>> move_into_place(const fs::path& temporary,
                                                           const fs::path& path, bool exists,
                                                           bool owner_only) override {
        const std::wstring from = system_name(temporary);
        const std::wstring to = system_name(path);
        const auto rename = [&] {
            return MoveFileExW(from.c_str(), to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        };
        const auto moved = [&] { return std::optional<FileStamp>(file_stamp(path)); };
        if (retry_while_in_use(rename)) {
            return moved();
        }
        const DWORD renaming = GetLastError();
        // Held by a program that lets it be written, not renamed: it is written in place.
        const auto in_place_or_not = [&] {
            return system_failure(renaming, exists && in_use(renaming)
                                                ? SystemFailure::Then::WriteInPlace
                                                : SystemFailure::Then::GiveUp);
        };
        if (!exists || owner_only || !in_use(renaming) || !may_be_deleted(to)) {
            return in_place_or_not();
        }
        const std::optional<FileStamp> old = file_stamp(path);
        if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr)) {
            return moved();
        }
        const DWORD replacing = GetLastError();
        // The old file is gone and the new one still has its temporary name: it only has to
        // move.
        if (replacing == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            if (retry_while_in_use(rename)) {
                return moved();
            }
            return Unexpected(SystemFailure{last_error_text() + "; the new content is in " +
                                                from_wide(win32::ordinary_path(from).wstring()),
                                            SystemFailure::Then::KeepTemporary});
        }
        // The old file is aside under a name of the system's choosing, the new one unmoved.
        if (replacing == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            win32::SettledReplacement settled = win32::settle_unmoved_replacement(
                win32::ordinary_path(from), win32::ordinary_path(to), old,
                [&] { return retry_while_in_use(rename); });
            if (settled.outcome == win32::SettledReplacement::Replaced) {
                return moved();
            }
            if (settled.outcome == win32::SettledReplacement::BothKept) {
                return Unexpected(
                    SystemFailure{std::move(settled.text), SystemFailure::Then::KeepTemporary});
            }
        }
        return in_place_or_not();
    }

    std::vector<detail::FolderEntry> list(const fs::path& folder) override {
        std::vector<detail::FolderEntry> entries;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(system_name(folder / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return entries;
        }
        do {
            const fs::path path = folder / found.cFileName;
            const bool plain_file = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY |
                                                               FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
            entries.push_back({path, plain_file && m_user.owns(path)});
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return entries;
    }

    std::string host_name() override {
        std::wstring name(MAX_COMPUTERNAME_LENGTH + 1, L'\0');
        DWORD size = static_cast<DWORD>(name.size());
        if (!GetComputerNameW(name.data(), &size)) {
            return {};
        }
        name.resize(size);
        return from_wide(name);
    }

private:
    CurrentUser m_user;
};

}  // namespace

namespace detail {

ReplaceBackend& system_backend() {
    static WindowsBackend backend;
    return backend;
}

}  // namespace detail

std::optional<FileStamp> file_stamp(const fs::path& path) {
    return stamp_of(open_for_facts(path).get());
}

}  // namespace velk::platform
