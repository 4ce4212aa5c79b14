#pragma once

// The only layer that knows the operating system. Everything above it is portable C++.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/env_lookup.hpp"
#include "base/result.hpp"

namespace velk::platform {

// The lookup over this process's own environment.
EnvLookup process_environment();

// The per-user folder for roaming application data: $XDG_CONFIG_HOME, else $HOME/.config.
// Absent when neither variable holds an absolute path.
std::optional<std::filesystem::path> roaming_app_data_dir(const EnvLookup& env);

// The user's profile (home) folder: $HOME, else the password database. Absent when unknown.
std::optional<std::filesystem::path> user_profile_dir(const EnvLookup& env);

// Makes console output UTF-8 where the console needs telling; nothing to do on POSIX.
void set_console_utf8();

// Writes UTF-8 text to a console stream and flushes it, so lines on standard output and standard
// error keep the order they were produced in. Where the stream is a console that would read
// the bytes in another code page, the text goes to it as wide characters.
void write_text(std::FILE* stream, std::string_view text);

// The program file that `name` stands for, searched in process: a name with a folder in it as
// it stands, else the first executable file of that name on PATH. On Windows the current folder
// is never searched (only PATH's absolute folders), and a name without a program's extension is
// tried with each of PATHEXT's that a process can be started from (.com, .exe, .bat, .cmd).
std::optional<std::filesystem::path> find_in_path(std::string_view name, const EnvLookup& env);

// Runs the operating system's own program `name` with `arguments`, no input, its output
// discarded, and waits for it. On Windows the program is name.exe in the system folder, never a
// file of that name elsewhere; on POSIX it is looked up on PATH. Returns its exit status, or
// absent when it could not be started.
std::optional<int> run_system_tool(const std::string& name,
                                   const std::vector<std::string>& arguments);

// True when the process runs with administrator rights (effective user id 0 on POSIX).
bool is_elevated();

// True when the stream is attached to a terminal.
bool is_terminal(std::FILE* stream);

// True when the stream is a terminal that acts on escape codes (colours, clearing a line)
// rather than showing them: every terminal on POSIX; on Windows a console in which
// set_console_utf8 could switch escape processing on, not the legacy console.
bool interprets_escape_codes(std::FILE* stream);

// True when the stream is a terminal that a line can be redrawn on in place (carriage return,
// erase line): on POSIX one whose TERM names a type other than "dumb" (an unset or empty TERM
// tells nothing about the terminal); on Windows a console that acts on escape codes, unless TERM
// says "dumb".
bool terminal_moves_cursor(std::FILE* stream, const EnvLookup& env);

// Name of the parent process's executable (for shell detection); absent when unknown.
std::optional<std::string> parent_process_name();

// The kernel's release text (uname -r); absent when unknown.
std::optional<std::string> kernel_release();

// Facts of the running system that host detection interprets; each text is given as the system
// keeps it (bounded in size, not checked for UTF-8) and absent where the system has none.
struct SystemTexts {
    std::optional<std::string> kernel_version;    // the kernel's build banner
    std::optional<std::string> kernel_osrelease;  // the kernel's own release file
    std::optional<std::string> os_release;        // the distribution's os-release file
    bool systemd = false;                         // the system was booted by systemd
};
SystemTexts read_system_texts();

// The process's working folder as UTF-8 (invalid bytes repaired by the caller); absent when it
// cannot be determined.
std::optional<std::filesystem::path> current_working_dir();

// A path from its UTF-8 text (on Windows the narrow path constructor would read the bytes in
// another code page).
std::filesystem::path path_from_utf8(std::string_view text);

// std::fopen for a UTF-8 file name; on failure null with errno set.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

// Creates `dir` and any missing parents; folders it creates are owner-only (0700).
// Fails with the operating system's error text.
Result<void, std::string> create_private_dirs(const std::filesystem::path& dir);

// Every byte of the file. Fails with the operating system's text (a folder: "Is a directory").
Result<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Every byte of the file, read only when it is a regular file: it is opened without waiting for
// a writer (a pipe never holds the read up) and, unless `follow_links`, without following a
// link at the path. A link, pipe, device or folder there is an error whose text says what it is
// and names the path; other failures give the operating system's text.
Result<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                   bool follow_links);

// What tells one version of a file from another: a save by rename makes a new file, a save in
// place a new size or modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since the epoch

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names, links followed; absent when it cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// How a replacement is made beyond its content.
struct ReplaceOptions {
    // The file is readable and writable by the user alone from its first byte.
    bool owner_only = false;
    // Once links are followed, the target is a regular file or nothing yet: a pipe, device,
    // socket or folder there is refused and nothing is written.
    bool regular_only = false;
    // The path itself must not be a symbolic link (nor a Windows reparse point); a link there is
    // refused and nothing is written.
    bool refuse_links = false;
    // The last look at the old file before its content is lost: called once the new content is
    // written and flushed, right before the rename (or, for a write in place, right before the
    // file is truncated). False leaves the file as it is.
    std::function<bool()> still_unchanged;
    // At that last look before a rename, another process holding the file open for writing
    // leaves it as it is too (`changed_meanwhile`): that writer would go on writing into the
    // replaced file, and what it wrote next would be lost.
    bool yield_to_writers = false;
    // Told the stamp the file will have once replaced, before anyone watching the file can see
    // the new content complete (before the rename, or before a write in place closes the file).
    std::function<void(const FileStamp&)> landing;
};

struct ReplaceError {
    bool changed_meanwhile = false;  // `still_unchanged` said no; nothing was written
    std::string text;  // why it failed: the operating system's error text, or the refusal's
    // Refused for what the target is (not a regular file where one is required, a link where
    // none is allowed, a link or file another user left in a shared sticky folder); nothing was
    // written, and `text` says why and names the path.
    bool refused = false;
};

// Replaces the content of `link_or_file` the way a careful editor saves: where it can, the bytes
// go to a temporary file in the same folder (named within the system's limit, with this
// process's id), which is then renamed over the old one, so that no reader ever sees a
// half-written file; temporary files of writers that no longer run are then removed. The file
// is written in place instead (opened, truncated, written, flushed) where a new file would not
// be the same file to its users: a device, a pipe, a terminal or an open file's link, a file with
// a second hard link, a file whose owner or group a new file could not keep, or a writable file
// in a folder where no file can be made. A link stays a link (its target is replaced, or created
// when missing); a replaced file keeps its permission bits and owner; a file the caller may not
// write is not replaced. Returns the stamp of the file as it stands afterwards.
Result<FileStamp, ReplaceError> replace_file_content(const std::filesystem::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options);

// replace_file_content without the hooks. Fails with the operating system's error text.
Result<void, std::string> write_file_atomically(const std::filesystem::path& link_or_file,
                                                std::string_view content, bool owner_only);

// Adds `tail` to the end of the file: the old content followed by `tail` replaces it as
// replace_file_content does, with the old file's permissions, so an interrupted run leaves the
// old file whole. A link is followed and stays a link; a missing file
// is created (its folder is not). Fails with the operating system's error text.
Result<void, std::string> append_file_atomically(const std::filesystem::path& link_or_file,
                                                 std::string_view tail);

// Makes `to` an exact copy of `from`, content and permissions, replacing `to` whole (as
// write_file_atomically does). Fails with the operating system's error text.
Result<void, std::string> copy_file_atomically(const std::filesystem::path& from,
                                               const std::filesystem::path& to);

// Raises the soft limit of open files to the hard limit, so that a server can hold as many
// connections as the system lets it; does nothing where there is no such limit.
void raise_open_file_limit();

// How many more files and sockets the process may open now: its limit less those it has open;
// nothing where no such limit applies.
std::optional<std::size_t> spare_file_descriptors();

// Sets the address option of a listening socket (its native handle), before it is bound, so
// that no other socket can bind its address while it is open: on POSIX SO_REUSEADDR, which lets
// a restarted server bind at once while old connections linger and never lets a second listener
// share the address; on Windows SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR there would let another
// socket take the port. Fails with the system's error text.
Result<void, std::string> set_listener_address_option(std::uintptr_t socket);

// Makes a write to a pipe or socket whose reader has gone fail with an error instead of ending
// the process (a server whose log reader leaves must go on serving); does nothing where no
// signal would end it.
void ignore_broken_pipe();

// Gives memory that the program has freed back to the system where the allocator keeps it
// (many threads that have come and gone leave it in their arenas); does nothing elsewhere.
void release_free_memory();

// --- Interruption ----------------------------------------------------------------------------

inline constexpr std::size_t k_max_interrupt_text = 64;

// Sets the text written to standard error when the process is interrupted (SIGINT or SIGTERM;
// on Windows Ctrl+C, Ctrl+Break or the console closing), right before it ends the way that
// interruption ends it, exit status included: what a line being redrawn needs so that it is
// not left behind. Cut to k_max_interrupt_text bytes; an empty text removes it. An
// interruption that the process ignores stays ignored. Called from one thread at a time.
void set_interrupt_text(std::string_view text);

// Writes `text` as write_text does, unless the process is being interrupted: what the
// interrupt text clears is never drawn again after it. For a line redrawn while an interrupt
// text is set, from any thread.
void write_redrawn_text(std::FILE* stream, std::string_view text);

// While it lives, what is typed on the terminal of standard input is not echoed, so that a
// secret typed there stays off the screen and out of the scrollback; the line is still edited
// and ended as usual, only unseen. The echo comes back when it is dropped, and before the
// process ends on an interruption. Does nothing when standard input is no terminal. One at a
// time.
class HiddenInput {
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

    // True when the echo was turned off (and the typed line end is not shown either).
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// --- Who may change a file ------------------------------------------------------------------

// Whether users other than the current one could change, or read, what a path holds.
struct PathAccess {
    bool exists = false;
    // Owned by neither the current user nor the administrator (who can change anything anyway).
    bool foreign_owner = false;
    // Writable by someone but its owner and the administrator: through its mode for others,
    // through its group when the group holds anyone but the owner, or through an entry of its
    // access list.
    bool writable_by_others = false;
    // Readable by someone else, by the same rules.
    bool readable_by_others = false;
    // What others may do they may through an access list, which a change of mode alone may not
    // end.
    bool by_access_list = false;
};

// The access of `path`, a link followed to its target. A missing path is no failure (`exists`
// false); any other failure gives the operating system's error text.
Result<PathAccess, std::string> path_access(const std::filesystem::path& path);

// --- Child processes -------------------------------------------------------------------------

// How a child process ended. `description` is "exit code: 3" (a code with its highest bit set
// in hexadecimal, "exit code: 0xc0000005") or, where a signal ended it, "signal: 9 (SIGKILL)".
struct ChildExit {
    bool success = false;  // ended by itself with status 0
    std::string description;
};

// Runs `program` with `args`, on this process's terminal and standard streams, and waits for
// it to end. The program is the file find_in_path finds for it; it is never run through a
// shell, so its text is one program name however many blanks it holds. On Windows a batch file
// is run by the system's command interpreter with each argument quoted against its syntax, and
// an argument it would change whatever the quoting (one holding %, " or a line break) is
// refused with a text that says so. Fails with the operating system's error text when it
// cannot be started.
Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args);

// --- File watching ---------------------------------------------------------------------------

// One change under a watched path. A file that is saved, or renamed into the watched place
// (the way many editors save), is `Modified` once its writer is done with it, never while it
// is half-written; a new file likewise counts once its writer is done, not at its creation.
// A new folder is `Created`, and so are the files found in a folder that appears in a
// recursive watch (written before its watch existed; one still being written counts once its
// writer is done).
struct FileEvent {
    enum Kind { Created, Modified, Removed };
    Kind kind = Modified;
    std::vector<std::filesystem::path> paths;
};

// A fault of the watcher while it runs (changes may have been missed, folders left out).
struct WatchError {
    std::string text;
};

using WatchNotice = std::variant<FileEvent, WatchError>;

// Watches files and folders and hands every notice to its sink, from a thread of its own, as
// the system reports it: nothing is polled.
class FileWatcher {
public:
    using Sink = std::function<void(WatchNotice)>;

    // Starts the watcher and its thread. Fails with the operating system's error text.
    static Result<std::unique_ptr<FileWatcher>, std::string> create(Sink sink);

    // Stops the thread; the sink is not called after this returns.
    virtual ~FileWatcher() = default;

    // Starts watching `path`. A file is watched by name, so it stays watched when it is replaced
    // by a rename; its events name `path` as given. A folder is watched for its direct entries,
    // or with `recursive` for its whole tree, folders made later included; its events name
    // `path` joined with the entries' names. Fails when `path` cannot be watched at all; folders
    // of a tree that cannot be watched (the system's limit reached) are reported to the sink and
    // the rest is watched.
    virtual Result<void, std::string> watch(const std::filesystem::path& path, bool recursive) = 0;
};

// True when some process holds the regular file `path` open for writing (on Linux, when the
// kernel refuses a read lease on it); false when nobody does or the system cannot tell (a file
// of another owner, a file system without leases, a file that cannot be opened).
bool held_open_for_writing(const std::filesystem::path& path);

// The operating system's text for an error number.
std::string error_text(int error_number);

}  // namespace velk::platform
