// Replacing a file's content the way a careful editor saves it.

#include "platform/file_replace.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/error_text.hpp"
#include "platform/files.hpp"
#include "platform/posix/extended_attributes.hpp"
#include "platform/posix/writer_lease.hpp"
#include "platform/safety_copy.hpp"
#include "platform/signals.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int k_max_links = 40;

Unexpected<ReplaceError> failure(int error_number) {
    return Unexpected(ReplaceError{false, error_text(error_number)});
}

Unexpected<ReplaceError> refusal(const fs::path& path, std::string_view why) {
    return Unexpected(ReplaceError{false, "'" + path.string() + "' " + std::string(why), true});
}

FileStamp stamp_of(const struct stat& info) {
    constexpr std::int64_t k_ns_per_second = 1'000'000'000;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * k_ns_per_second +
                         static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Writes all of `content`, retrying interrupted and partial writes.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A link kept by the process file system (/dev/stdout leads to one) names an open file, a pipe
// or a terminal more often than not; its text is no path to replace.
bool names_an_open_file(const fs::path& link) {
#if defined(__linux__)
    struct statfs folder {};
    const fs::path parent = link.has_parent_path() ? link.parent_path() : fs::path(".");
    return ::statfs(parent.c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
#else
    (void)link;
    return false;
#endif
}

// Where a write to a path lands.
struct Target {
    enum Kind { InPlace, Replace, Create };
    Kind kind = Replace;
    fs::path path;        // the file itself, links resolved (the path as given for InPlace)
    struct stat info {};  // the file's facts for Replace
};

// The folder a file lives in, as a path that names it.
fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The kernel's rule for shared folders (sticky and writable by others, like /tmp), applied
// whatever the system is set to, since links are followed here rather than by the kernel: an
// entry another user made there is a trap unless that user owns the folder.
bool left_by_another_user(const fs::path& entry, const struct stat& info) {
    struct stat folder {};
    if (::stat(folder_of(entry).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 ||
        (folder.st_mode & S_IWOTH) == 0) {
        return false;
    }
    return info.st_uid != ::geteuid() && info.st_uid != folder.st_uid;
}

// Follows the links of `given` one by one, so that a dangling link leads to the file it names.
Result<Target, ReplaceError> resolve(const fs::path& given, const ReplaceOptions& options) {
    fs::path current = given;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return Target{Target::Create, current, {}};
            }
            return failure(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) {
                return options.regular_only ? refusal(current, "is a folder, not a regular file")
                                            : failure(EISDIR);
            }
            if (!S_ISREG(info.st_mode)) {
                if (options.regular_only) {
                    return refusal(current, "is not a regular file");
                }
                // A device, a pipe or a terminal cannot be replaced, and holds no content that a
                // half-done write could spoil.
                return Target{Target::InPlace, given, info};
            }
            if (left_by_another_user(current, info)) {
                return refusal(current,
                               "belongs to another user in a shared folder; it is not "
                               "written");
            }
            return Target{Target::Replace, current, info};
        }
        if (links == 0 && options.refuse_links) {
            return refusal(current, "is a symbolic link, not a regular file");
        }
        if (left_by_another_user(current, info)) {
            return refusal(current,
                           "is a link another user made in a shared folder; it is not "
                           "followed");
        }
        if (links == k_max_links) {
            return failure(ELOOP);
        }
        if (names_an_open_file(current)) {
            struct stat opened {};
            if (options.regular_only &&
                (::stat(current.c_str(), &opened) != 0 || !S_ISREG(opened.st_mode))) {
                return refusal(current, "is not a regular file");
            }
            return Target{Target::InPlace, given, {}};
        }
        std::string text(PATH_MAX, '\0');
        const ssize_t size = ::readlink(current.c_str(), text.data(), text.size());
        if (size < 0) {
            return failure(errno);
        }
        text.resize(static_cast<std::size_t>(size));
        const fs::path next(text);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

fs::path temporary_path(const fs::path& path) {
    const fs::path folder = folder_of(path);
    return detail::writer_tagged_path(
        folder, detail::leftover_prefix(path, detail::LeftoverKind::Temporary, folder));
}

// A run killed between making its temporary file and the rename leaves it behind, and it may
// hold a secret; so may its safety copy. Those of `path` whose writer no longer runs go.
void remove_leftovers(const fs::path& path) {
    const fs::path folder = folder_of(path);
    detail::remove_leftovers(
        folder, detail::leftover_prefix(path, detail::LeftoverKind::Temporary, folder));
    detail::remove_leftover_copies(path);
}

// A new file of ours takes the owner and group of the file it replaces where the process may
// give them away. False when it could not.
bool keep_owner(int fd, const struct stat& existing) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) {
        return false;
    }
    if (fresh.st_uid == existing.st_uid && fresh.st_gid == existing.st_gid) {
        return true;
    }
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

// Copies every byte of `from`, from its start, to the end of `to`.
bool copy_bytes(int from, int to) {
    std::array<char, std::size_t{64} * 1024> chunk;  // left unset: pread fills what it reads
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, chunk.data(), chunk.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!write_all(to, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
        offset += got;
    }
}

Result<void, std::string> os_failure() {
    return Unexpected(error_text(errno));
}

// A regular file written through `fd`; its old bytes are read through a second descriptor of
// the same file, since the file may be open to writing only.
class DescriptorFile final : public detail::InPlaceFile {
public:
    DescriptorFile(int fd, const struct stat& info, const fs::path& path, bool resolved)
        : m_fd(fd), m_info(info), m_path(path), m_resolved(resolved) {}
    ~DescriptorFile() override {
        if (m_reader >= 0) {
            ::close(m_reader);
        }
    }
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;

    bool empty() override { return m_info.st_size == 0; }

    Result<void, std::string> save_to(const fs::path& copy) override {
        if (m_reader < 0 && !open_reader()) {
            return os_failure();
        }
        const int out =
            ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            return os_failure();
        }
        if (!copy_bytes(m_reader, out) || ::fsync(out) != 0) {
            const int saved = errno;
            ::close(out);
            ::unlink(copy.c_str());
            return Unexpected(error_text(saved));
        }
        if (::close(out) != 0) {
            const int saved = errno;
            ::unlink(copy.c_str());
            return Unexpected(error_text(saved));
        }
        return {};
    }

    Result<void, std::string> overwrite(std::string_view bytes) override {
        if (!truncate() || !write_all(m_fd, bytes) || ::fsync(m_fd) != 0) {
            return os_failure();
        }
        return {};
    }

    Result<void, std::string> restore_from(const fs::path& copy) override {
        const int in = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) {
            return os_failure();
        }
        const bool restored = truncate() && copy_bytes(in, m_fd) && ::fsync(m_fd) == 0;
        const int saved = errno;
        ::close(in);
        if (!restored) {
            return Unexpected(error_text(saved));
        }
        return {};
    }

private:
    bool open_reader() {
        m_reader = ::open(m_path.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | (m_resolved ? O_NOFOLLOW : 0));
        struct stat info {};
        if (m_reader >= 0 && (::fstat(m_reader, &info) != 0 || info.st_dev != m_info.st_dev ||
                              info.st_ino != m_info.st_ino)) {
            ::close(m_reader);
            m_reader = -1;
            errno = ESTALE;
        }
        return m_reader >= 0;
    }

    bool truncate() { return ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0; }

    int m_fd;
    int m_reader = -1;
    struct stat m_info;
    fs::path m_path;
    bool m_resolved;
};

// Opens `path` as it is, then truncates and writes it: for files a new file cannot stand in for.
// A regular file keeps a copy of its old bytes until the new ones are flushed. A `resolved`
// path names the file itself: a link put there since is not followed.
Result<FileStamp, ReplaceError> write_in_place(const fs::path& path, bool resolved,
                                               std::string_view content,
                                               const ReplaceOptions& options) {
    // A pipe put where a regular file is required must not hold the write up.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (resolved ? O_NOFOLLOW : 0) |
                                            (options.regular_only ? O_NONBLOCK : 0));
    if (fd < 0) {
        return failure(errno);
    }
    const auto fail = [fd](int error_number) {
        ::close(fd);
        return failure(error_number);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(errno);
    }
    const bool regular = S_ISREG(info.st_mode);
    if (options.regular_only && !regular) {
        ::close(fd);
        return refusal(path, "is not a regular file");
    }
    // Other links of the file see the same bits: a secret must not be left readable by them.
    if (regular && options.owner_only && (info.st_mode & 077) != 0 &&
        ::fchmod(fd, info.st_mode & 07700) != 0) {
        return fail(errno);
    }
    if (regular) {
        DescriptorFile file(fd, info, path, resolved);
        if (auto written =
                detail::overwrite_keeping_a_copy(file, path, content, options.still_unchanged);
            !written) {
            ::close(fd);
            return Unexpected(std::move(written).error());
        }
    } else {
        if (options.still_unchanged && !options.still_unchanged()) {
            ::close(fd);
            return Unexpected(ReplaceError{true, {}});
        }
        if (!write_all(fd, content)) {
            return fail(errno);
        }
    }
    if (::fstat(fd, &info) != 0) {
        return fail(errno);
    }
    const FileStamp stamp = stamp_of(info);
    if (options.landing) {
        options.landing(stamp);
    }
    if (::close(fd) != 0) {
        return failure(errno);
    }
    return stamp;
}

enum class Swap { Done, GaveBack, Failed, Unsupported };

// Puts the new file at `path` with the old one kept under the temporary name a moment longer: a
// writer that came to the old file after the last look (or a save that put another file there)
// would otherwise write into a file no name leads to. That writer gets its file back and the
// new one goes back under the temporary name. Unsupported where the file system cannot trade two
// names; the caller renames.
Swap swap_in(const fs::path& temporary, const fs::path& path, const detail::WriterLease& lease) {
#if defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Swap::Unsupported
                                                                      : Swap::Failed;
    }
    struct stat old_file {};
    const bool kept_alone = ::lstat(temporary.c_str(), &old_file) == 0 &&
                            old_file.st_dev == lease.facts().st_dev &&
                            old_file.st_ino == lease.facts().st_ino && !lease.writer_came();
    if (!kept_alone &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        return Swap::GaveBack;
    }
    // Traded back it could not be; the new file stays, the old one goes.
    ::unlink(temporary.c_str());
    return Swap::Done;
#else
    (void)temporary;
    (void)path;
    (void)lease;
    return Swap::Unsupported;
#endif
}

// What becomes of a file that a new one would replace.
enum class Made { Replaced, TakeInPlace };

// The permissions a new file starts with.
struct NewFileMode {
    mode_t bits = 0666;
    bool exact = false;        // kept as they are, whatever the umask says
    bool access_list = false;  // the replaced file's access list goes with them
};

// Writes `content` to a new temporary file beside `path` with `mode` from its first byte and
// renames it over `path`, so that a reader sees the old file or the new one, never a part.
// `existing` is the file replaced, null for a new one.
Result<FileStamp, ReplaceError> replace_by_rename(const fs::path& path, const struct stat* existing,
                                                  std::string_view content, NewFileMode mode,
                                                  const ReplaceOptions& options, Made& made) {
    made = Made::Replaced;
    // Interrupted from here to the rename, a run would leave its temporary file behind.
    const detail::HeldSignals held;
    const fs::path temporary = temporary_path(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.bits);
    if (fd < 0) {
        // The folder is closed to new files, the file itself may still be open to writing.
        if (existing != nullptr && (errno == EACCES || errno == EPERM)) {
            made = Made::TakeInPlace;
        }
        return failure(errno);
    }
    const auto give_up = [&](int error_number) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(error_number);
    };
    if (existing != nullptr && !keep_owner(fd, *existing)) {
        made = Made::TakeInPlace;
        return give_up(EPERM);
    }
    if (mode.exact && ::fchmod(fd, mode.bits) != 0) {
        return give_up(errno);
    }
    // The access list and the user's own attributes go with the file (the list after the mode,
    // so that the group keeps its own bits, not the list's mask); where one cannot go, the file
    // is written in place, which keeps them all.
    if (existing != nullptr && !copy_extended_attributes(path, fd, mode.access_list)) {
        made = Made::TakeInPlace;
        return give_up(EPERM);
    }
    struct stat info {};
    if (!write_all(fd, content) || ::fsync(fd) != 0 || ::fstat(fd, &info) != 0) {
        return give_up(errno);
    }
    const auto yield = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Unexpected(ReplaceError{true, {}});
    };
    // Taken before the last look, so that no new writer gets to the old file unseen from there
    // to the rename.
    std::optional<detail::WriterLease> lease;
    if (options.yield_to_writers && existing != nullptr) {
        lease.emplace(path);
        if (lease->state() == detail::WriterLease::State::Writing) {
            return yield();
        }
    }
    if (options.still_unchanged && !options.still_unchanged()) {
        return yield();
    }
    // A rename keeps the file and its modification time: this is the stamp it lands with.
    if (options.landing) {
        options.landing(stamp_of(info));
    }
    const Swap swapped = lease ? swap_in(temporary, path, *lease) : Swap::Unsupported;
    if (swapped == Swap::GaveBack) {
        return yield();
    }
    if (swapped == Swap::Failed ||
        (swapped == Swap::Unsupported && ::rename(temporary.c_str(), path.c_str()) != 0)) {
        // A file mounted on its own (as /etc/hosts in a container) or one whose name leads to
        // another file system cannot be renamed over, but it can be written.
        if (existing != nullptr && (errno == EBUSY || errno == EXDEV)) {
            made = Made::TakeInPlace;
        }
        return give_up(errno);
    }
    const bool stamped = ::fstat(fd, &info) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !stamped) {
        return failure(stamped ? errno : saved);
    }
    remove_leftovers(path);
    return stamp_of(info);
}

// The replacement itself; `copied_mode` is the mode of a file copied, else the replaced file's
// mode is kept.
Result<FileStamp, ReplaceError> replace(const fs::path& given, std::string_view content,
                                        std::optional<mode_t> copied_mode,
                                        const ReplaceOptions& options) {
    if (given.empty()) {
        return failure(ENOENT);
    }
    if (!given.has_filename()) {
        return failure(EISDIR);
    }
    auto target = resolve(given, options);
    if (!target) {
        return Unexpected(std::move(target).error());
    }
    if (target->kind == Target::InPlace) {
        return write_in_place(target->path, false, content, options);
    }
    const fs::path& path = target->path;
    const bool exists = target->kind == Target::Replace;
    // Renaming would get past the file's own write protection, which a write in place meets.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        return failure(errno);
    }
    // A new file would split from the file's other names.
    if (exists && target->info.st_nlink > 1) {
        return write_in_place(path, true, content, options);
    }
    NewFileMode mode;
    if (options.owner_only) {
        // A secret stays the user's alone: no access list of the old file widens it.
        mode.bits = 0600;
    } else if (copied_mode) {
        mode = NewFileMode{*copied_mode, true, false};
    } else if (exists) {
        // The replacement is the same file to its users: a script stays executable, a file
        // shared with a group or through an access list stays shared as it was.
        mode = NewFileMode{static_cast<mode_t>(target->info.st_mode & 07777), true, true};
    }
    Made made = Made::Replaced;
    auto replaced =
        replace_by_rename(path, exists ? &target->info : nullptr, content, mode, options, made);
    if (made == Made::TakeInPlace) {
        return write_in_place(path, true, content, options);
    }
    return replaced;
}

Result<void, std::string> plain(Result<FileStamp, ReplaceError> replaced) {
    if (!replaced) {
        return Unexpected(std::move(replaced).error().text);
    }
    return {};
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stamp_of(info);
}

Result<FileStamp, ReplaceError> replace_file_content(const fs::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options) {
    return replace(link_or_file, content, std::nullopt, options);
}

Result<void, std::string> write_file_atomically(const fs::path& link_or_file,
                                                std::string_view content, bool owner_only) {
    ReplaceOptions options;
    options.owner_only = owner_only;
    return plain(replace(link_or_file, content, std::nullopt, options));
}

Result<void, std::string> append_file_atomically(const fs::path& link_or_file,
                                                 std::string_view tail) {
    std::string content;
    if (struct stat info{}; ::stat(link_or_file.c_str(), &info) == 0) {
        auto old = read_file_bytes(link_or_file);
        if (!old) {
            return Unexpected(std::move(old).error());
        }
        content = std::move(old).value();
    } else if (errno != ENOENT) {
        return Unexpected(error_text(errno));
    }
    content += tail;
    return plain(replace(link_or_file, content, std::nullopt, {}));
}

Result<void, std::string> copy_file_atomically(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        return Unexpected(error_text(errno));
    }
    auto content = read_file_bytes(from);
    if (!content) {
        return Unexpected(std::move(content).error());
    }
    return plain(replace(to, *content, static_cast<mode_t>(info.st_mode & 07777), {}));
}

}  // namespace velk::platform
