#include "platform/platform.hpp"

// windows.h before the headers that need its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "platform/stream_bytes.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/child_process.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

using win32::Handle;
using win32::last_error_text;
using win32::run_capturing;
using win32::system_error_text;

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    wchar_t* folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    std::optional<fs::path> result;
    if (SUCCEEDED(found) && folder != nullptr) {
        result = fs::path(std::wstring(folder));
    }
    // Freed whether or not the lookup succeeded, as the call's contract asks.
    CoTaskMemFree(folder);
    return result;
}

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

bool write_all(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size(), std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

bool is_console(std::FILE* stream, HANDLE* handle_out) {
    if (stream == nullptr) {
        return false;
    }
    const int fd = _fileno(stream);
    if (fd < 0) {
        return false;
    }
    // The C runtime hands out the handle as an integer; the cast back is how it is meant to be
    // used.
    const auto handle =
        reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR ||
        !GetConsoleMode(handle, &mode)) {
        return false;
    }
    if (handle_out != nullptr) {
        *handle_out = handle;
    }
    return true;
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::wstring wide_name = to_wide(name);
        if (wide_name.find(L'=') != std::wstring::npos) {
            return std::nullopt;
        }
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (needed == 0) {
            // Set but empty also reports zero; only the error tells the two apart.
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        }
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        value.resize(std::min(length, needed));
        return from_wide(value);
    };
}

std::optional<fs::path> roaming_app_data_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_RoamingAppData);
}

std::optional<fs::path> user_profile_dir(const EnvLookup& /*env*/) {
    return known_folder(FOLDERID_Profile);
}

void set_console_utf8() {
    SetConsoleOutputCP(CP_UTF8);
    // Colours are escape sequences, which a console shows as such until told to interpret them.
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE console = GetStdHandle(stream);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

void write_text(std::FILE* stream, std::string_view text) {
    HANDLE console = nullptr;
    if (is_console(stream, &console)) {
        // A console shows wide characters as they are, whatever its code page.
        std::fflush(stream);
        const std::wstring wide = to_wide(text);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
            DWORD written = 0;
            if (!WriteConsoleW(console, rest.data(), chunk, &written, nullptr) || written == 0) {
                break;
            }
            rest.remove_prefix(written);
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::optional<fs::path> find_in_path(std::string_view name, const EnvLookup& /*env*/) {
    if (name.empty()) {
        return std::nullopt;
    }
    const auto found = run_capturing("where", {std::string(name)});
    if (!found || found->first != 0) {
        return std::nullopt;
    }
    const std::string& output = found->second;
    std::string first = output.substr(0, output.find_first_of("\r\n"));
    if (first.empty()) {
        return std::nullopt;
    }
    return fs::path(to_wide(first));
}

bool is_elevated() {
    // Listing the server's sessions succeeds only for an administrator.
    const std::optional<int> status = run_quietly("net", {"session"});
    return status.has_value() && *status == 0;
}

bool is_terminal(std::FILE* stream) {
    return is_console(stream, nullptr);
}

std::optional<std::string> parent_process_name() {
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    if (parent == 0) {
        return std::nullopt;
    }
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == parent) {
            return from_wide(entry.szExeFile);
        }
    }
    return std::nullopt;
}

std::optional<std::string> kernel_release() {
    return std::nullopt;
}

SystemTexts read_system_texts() {
    return {};
}

std::optional<fs::path> current_working_dir() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring dir(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, dir.data());
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    dir.resize(length);
    // A name with an unpaired surrogate has no UTF-8 form: it comes back repaired.
    return fs::path(repair_wide(dir));
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(to_wide(text));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return _wfopen(to_wide(utf8_path).c_str(), to_wide(mode).c_str());
}

Result<void, std::string> create_private_dirs(const fs::path& dir) {
    std::error_code error;
    if (fs::is_directory(dir, error)) {
        return {};
    }
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_dirs(dir.parent_path()); !parent) {
            return parent;
        }
    }
    // New folders take the per-user rights that the application-data folder hands down.
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Unexpected(last_error_text());
    }
    return {};
}

// Through the C runtime, so its failures read as those of the other C-runtime reads (a file
// opened to read its last lines, say).
Result<std::string, std::string> read_file_bytes(const fs::path& path) {
    // The runtime refuses a folder as if access were denied; the caller is told what it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(error_text(EISDIR));
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(path.c_str(), L"rb"),
                                                               &std::fclose);
    if (!file) {
        return Unexpected(error_text(errno != 0 ? errno : ENOENT));
    }
    return read_stream_bytes(file.get());
}

Result<std::string, std::string> read_regular_file(const fs::path& path, bool follow_links) {
    const std::string named = "'" + from_wide(path.wstring()) + "'";
    // Opening a reparse point itself, not what it leads to, is how a link is told apart.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, flags, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return Unexpected(last_error_text());
    }
    const Handle file(raw);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(raw) != FILE_TYPE_DISK || !GetFileInformationByHandle(raw, &info)) {
        return Unexpected(named + " is not a regular file");
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Unexpected(named + " is a symbolic link, not a regular file");
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Unexpected(named + " is not a regular file");
    }
    std::string bytes;
    std::array<char, std::size_t{64} * 1024> chunk{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(raw, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            return Unexpected(last_error_text());
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(chunk.data(), got);
    }
}

namespace {

// The temporary name's end: ".tmp", a process id of up to ten digits, "-" and eight hex digits.
constexpr std::size_t k_temporary_suffix_size = 23;
// The longest name of one file, in UTF-16 units.
constexpr std::size_t k_name_max = 255;

Unexpected<ReplaceError> failure(std::string text) {
    return Unexpected(ReplaceError{false, std::move(text)});
}

// Opens an existing file, folder or device only to read its facts.
Handle open_for_facts(const fs::path& path) {
    HANDLE raw = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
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

// The start every temporary name of `path` shares: "." and the file's name, cut where a long
// name would make the temporary name too long.
std::wstring temporary_prefix(const fs::path& path) {
    std::wstring name = path.filename().wstring();
    const std::size_t room = k_name_max - k_temporary_suffix_size - 1;
    if (name.size() > room) {
        std::size_t cut = room;
        if (IS_LOW_SURROGATE(name[cut])) {
            --cut;
        }
        name.resize(cut);
    }
    return L"." + name + L".tmp";
}

fs::path temporary_path(const fs::path& path) {
    std::random_device seed;
    const unsigned value = seed();
    std::wstring tag;
    for (int shift = 28; shift >= 0; shift -= 4) {
        tag.push_back(L"0123456789abcdef"[(value >> static_cast<unsigned>(shift)) & 0xFU]);
    }
    return path.parent_path() /
           (temporary_prefix(path) + std::to_wstring(GetCurrentProcessId()) + L"-" + tag);
}

// The writer's process id in a temporary name that follows `prefix`, or 0 when the name is not
// one of those.
DWORD writer_of(std::wstring_view name, std::wstring_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find(L'-');
    if (dash == 0 || dash == std::wstring_view::npos || dash > 10 || name.size() != dash + 9) {
        return 0;
    }
    std::uint64_t pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool digit = c >= L'0' && c <= L'9';
        if (i < dash && !digit) {
            return 0;
        }
        if (i < dash) {
            pid = pid * 10 + static_cast<std::uint64_t>(c - L'0');
        } else if (i > dash && !digit && (c < L'a' || c > L'f')) {
            return 0;
        }
    }
    return pid <= 0xFFFFFFFFULL ? static_cast<DWORD>(pid) : 0;
}

bool is_running(DWORD pid) {
    HANDLE raw = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (raw == nullptr) {
        // A process of another user is there all the same.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    const Handle process(raw);
    DWORD code = 0;
    return !GetExitCodeProcess(raw, &code) || code == STILL_ACTIVE;
}

// A run killed between making its temporary file and the rename leaves it behind, and it may
// hold a secret: such files of `path` whose writer no longer runs are removed.
void remove_leftovers(const fs::path& path) {
    const std::wstring prefix = temporary_prefix(path);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::wstring name = entry->path().filename().wstring();
        const DWORD writer = writer_of(name, prefix);
        std::error_code kind;
        if (writer != 0 && writer != GetCurrentProcessId() && !is_running(writer) &&
            entry->is_regular_file(kind)) {
            DeleteFileW((folder / name).c_str());
        }
    }
}

// What the options forbid writing through, told before anything is written.
std::optional<ReplaceError> refusal(const fs::path& link_or_file, const ReplaceOptions& options) {
    const std::string named = "'" + from_wide(link_or_file.wstring()) + "'";
    const DWORD own = GetFileAttributesW(link_or_file.c_str());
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

// Opens `path` as it is, then truncates and writes it: for files a new file cannot stand in for.
Result<FileStamp, ReplaceError> write_in_place(const fs::path& path, std::string_view content,
                                               const ReplaceOptions& options) {
    OwnerOnlySecurity security;
    const DWORD access = GENERIC_WRITE | (options.owner_only ? WRITE_DAC : 0);
    HANDLE raw = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return failure(last_error_text());
    }
    Handle file(raw);
    const bool disk = GetFileType(raw) == FILE_TYPE_DISK;
    // Other names of the file share its access list: a secret must not stay open to others.
    if (disk && options.owner_only &&
        (security.acl() == nullptr ||
         SetSecurityInfo(raw, SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, security.acl(), nullptr) != ERROR_SUCCESS)) {
        return failure(system_error_text(ERROR_ACCESS_DENIED));
    }
    if (options.still_unchanged && !options.still_unchanged()) {
        return Unexpected(ReplaceError{true, {}});
    }
    LARGE_INTEGER start{};
    if (disk && (!SetFilePointerEx(raw, start, nullptr, FILE_BEGIN) || !SetEndOfFile(raw))) {
        return failure(last_error_text());
    }
    if (!write_all(raw, content) || (disk && !FlushFileBuffers(raw))) {
        return failure(last_error_text());
    }
    const FileStamp stamp = stamp_of(raw).value_or(FileStamp{});
    if (options.landing) {
        options.landing(stamp);
    }
    return stamp;
}

Result<FileStamp, ReplaceError> replace(const fs::path& link_or_file, std::string_view content,
                                        const ReplaceOptions& options) {
    if (auto refused = refusal(link_or_file, options)) {
        return Unexpected(std::move(*refused));
    }
    // A file kept as a link stays a link: its target is replaced.
    std::error_code ignored;
    const fs::path path = fs::is_symlink(link_or_file, ignored)
                              ? fs::weakly_canonical(link_or_file, ignored)
                              : link_or_file;
    if (path.empty()) {
        return failure(system_error_text(ERROR_FILE_NOT_FOUND));
    }
    // A folder, or a file marked read-only, is not replaced.
    const DWORD attributes_now = GetFileAttributesW(path.c_str());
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
    const fs::path temporary = temporary_path(path);
    HANDLE raw = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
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
        DeleteFileW(temporary.c_str());
        return failure(std::move(text));
    };
    if (!write_all(raw, content) || !FlushFileBuffers(raw)) {
        return give_up(last_error_text());
    }
    file.reset();
    // A rename keeps the file and its time stamps: this is the stamp it lands with.
    const std::optional<FileStamp> written = stamp_of(open_for_facts(temporary).get());
    if (options.still_unchanged && !options.still_unchanged()) {
        DeleteFileW(temporary.c_str());
        return Unexpected(ReplaceError{true, {}});
    }
    if (options.landing && written) {
        options.landing(*written);
    }
    // The renamed file keeps the access list it was created with: the private one, or the
    // rights that the folder hands down.
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return give_up(last_error_text());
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
    std::error_code ignored;
    if (fs::exists(link_or_file, ignored)) {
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

// Sockets are handles on Windows, not bounded by the C runtime's file table.
void raise_open_file_limit() {}

// Sockets are not counted against a per-process limit of descriptors.
std::optional<std::size_t> spare_file_descriptors() {
    return std::nullopt;
}

// No signal ends a Windows process on a broken pipe: the write just fails.
void ignore_broken_pipe() {}

// The process heap gives freed pages back to the system by itself.
void release_free_memory() {}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

}  // namespace velk::platform
