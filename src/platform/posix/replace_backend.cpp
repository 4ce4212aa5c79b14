// What a careful replacement asks of a POSIX system.

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/error_text.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/posix/extended_attributes.hpp"
#include "platform/posix/writer_lease.hpp"
#include "platform/replace_backend.hpp"
#include "platform/safety_copy.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

using detail::InPlaceFile;
using detail::NewFileLooks;
using detail::ReplaceTarget;
using detail::SystemFailure;
using detail::SystemResult;

// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int k_max_links = 40;
constexpr std::size_t k_chunk_size = std::size_t{64} * 1024;

Unexpected<ReplaceError> failure(int error_number) {
    return Unexpected(ReplaceError{false, error_text(error_number)});
}

Unexpected<ReplaceError> refusal(const fs::path& path, std::string_view why) {
    return Unexpected(ReplaceError{false, "'" + path.string() + "' " + std::string(why), true});
}

Unexpected<SystemFailure> system_failure(int error_number,
                                         SystemFailure::Then then = SystemFailure::Then::GiveUp) {
    return Unexpected(SystemFailure{error_text(error_number), then});
}

Result<void, std::string> os_failure() {
    return Unexpected(error_text(errno));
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

// Reads up to `size` bytes into `into`, retrying an interrupted read; the count, or -1.
ssize_t read_some(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Copies every byte of `from`, from its start, to the end of `to`.
bool copy_bytes(int from, int to) {
    std::array<char, k_chunk_size> chunk;  // left unset: pread fills what it reads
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

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Gives the descriptor up to the caller.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it now; false with errno set when the close failed.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A link kept by the process file system (/dev/stdout leads to one) names an open file, a pipe
// or a terminal more often than not; its text is no path to replace.
bool names_an_open_file(const fs::path& link) {
#if defined(__linux__)
    struct statfs folder {};
    return ::statfs(detail::folder_of(link).c_str(), &folder) == 0 &&
           folder.f_type == PROC_SUPER_MAGIC;
#else
    (void)link;
    return false;
#endif
}

// The kernel's rule for shared folders (sticky and writable by others, like /tmp), applied
// whatever the system is set to, since links are followed here rather than by the kernel: an
// entry another user made there is a trap unless that user owns the folder.
bool left_by_another_user(const fs::path& entry, const struct stat& info) {
    struct stat folder {};
    if (::stat(detail::folder_of(entry).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 ||
        (folder.st_mode & S_IWOTH) == 0) {
        return false;
    }
    return info.st_uid != ::geteuid() && info.st_uid != folder.st_uid;
}

// The folder is append-only or immutable: the kernel lets nothing made there be removed.
bool keeps_every_entry(const fs::path& folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    int flags = 0;
    return fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (static_cast<unsigned>(flags) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)folder;
    return false;
#endif
}

// A new file being written through its descriptor.
class DescriptorNewFile final : public detail::NewFile {
public:
    explicit DescriptorNewFile(int fd) : m_fd(fd) {}

    Result<void, std::string> write(std::string_view bytes) override {
        if (!write_all(m_fd.get(), bytes)) {
            return os_failure();
        }
        return {};
    }

    SystemResult<FileStamp> finish() override {
        struct stat info {};
        if (::fsync(m_fd.get()) != 0 || ::fstat(m_fd.get(), &info) != 0 || !m_fd.close()) {
            return system_failure(errno);
        }
        return stamp_of(info);
    }

private:
    Descriptor m_fd;
};

// A regular file, device or pipe written through `fd`; its old bytes are read through a second
// descriptor of the same file, since the file may be open to writing only.
class DescriptorFile final : public InPlaceFile {
public:
    DescriptorFile(int fd, const struct stat& info, const fs::path& path, bool resolved)
        : m_fd(fd), m_info(info), m_path(path), m_resolved(resolved) {}

    bool regular() override { return S_ISREG(m_info.st_mode); }

    bool empty() override { return m_info.st_size == 0; }

    Result<void, std::string> save_to(const fs::path& copy) override {
        if (!m_reader && !open_reader()) {
            return os_failure();
        }
        Descriptor out(
            ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0) {
            return os_failure();
        }
        if (!copy_bytes(m_reader->get(), out.get()) || ::fsync(out.get()) != 0 || !out.close()) {
            const int saved = errno;
            ::unlink(copy.c_str());
            return Unexpected(error_text(saved));
        }
        return {};
    }

    Result<void, std::string> truncate() override {
        if (::ftruncate(m_fd.get(), 0) != 0 || ::lseek(m_fd.get(), 0, SEEK_SET) != 0) {
            return os_failure();
        }
        return {};
    }

    Result<void, std::string> append_from(const fs::path& source) override {
        const Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.get() < 0 || !copy_bytes(in.get(), m_fd.get())) {
            return os_failure();
        }
        return {};
    }

    Result<void, std::string> write(std::string_view bytes) override {
        if (!write_all(m_fd.get(), bytes)) {
            return os_failure();
        }
        return {};
    }

    Result<void, std::string> flush() override {
        if (::fsync(m_fd.get()) != 0) {
            return os_failure();
        }
        return {};
    }

    Result<FileStamp, std::string> stamp() override {
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0) {
            return Unexpected(error_text(errno));
        }
        return stamp_of(info);
    }

    Result<void, std::string> close() override {
        if (!m_fd.close()) {
            return os_failure();
        }
        return {};
    }

private:
    bool open_reader() {
        Descriptor reader(::open(
            m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (m_resolved ? O_NOFOLLOW : 0)));
        struct stat info {};
        if (reader.get() >= 0 && (::fstat(reader.get(), &info) != 0 ||
                                  info.st_dev != m_info.st_dev || info.st_ino != m_info.st_ino)) {
            errno = ESTALE;
            return false;
        }
        if (reader.get() < 0) {
            return false;
        }
        m_reader.emplace(reader.release());
        return true;
    }

    Descriptor m_fd;
    std::optional<Descriptor> m_reader;
    struct stat m_info;
    fs::path m_path;
    bool m_resolved;
};

class LeaseWatch final : public detail::WriterWatch {
public:
    explicit LeaseWatch(const fs::path& path) : m_lease(path) {}

    bool writing() override { return m_lease.state() == detail::WriterLease::State::Writing; }

    bool kept_alone(const fs::path& name) override {
        struct stat now {};
        return ::lstat(name.c_str(), &now) == 0 && now.st_dev == m_lease.facts().st_dev &&
               now.st_ino == m_lease.facts().st_ino && !m_lease.writer_came();
    }

    const detail::WriterLease& lease() const { return m_lease; }

private:
    detail::WriterLease m_lease;
};

class PosixBackend final : public detail::SystemBackendBase {
public:
    Result<ReplaceTarget, ReplaceError> resolve(const fs::path& given,
                                                const ReplaceOptions& options) override {
        if (given.empty()) {
            return failure(ENOENT);
        }
        if (!given.has_filename()) {
            return failure(EISDIR);
        }
        auto target = follow(given, options);
        if (!target) {
            return target;
        }
        if (target->kind != ReplaceTarget::InPlace) {
            target->folder_keeps_entries = keeps_every_entry(detail::folder_of(target->path));
        }
        // Renaming would get past the file's own write protection, which a write in place
        // meets.
        if (target->kind == ReplaceTarget::Replace && ::access(target->path.c_str(), W_OK) != 0) {
            return failure(errno);
        }
        return target;
    }

    Result<std::unique_ptr<InPlaceFile>, ReplaceError> open_in_place(
        const fs::path& path, bool resolved, const ReplaceOptions& options) override {
        // A pipe put where a regular file is required must not hold the write up.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (resolved ? O_NOFOLLOW : 0) |
                                                (options.regular_only ? O_NONBLOCK : 0));
        if (fd < 0) {
            return failure(errno);
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int saved = errno;
            ::close(fd);
            return failure(saved);
        }
        const bool regular = S_ISREG(info.st_mode);
        if (options.regular_only && !regular) {
            ::close(fd);
            return refusal(path, "is not a regular file");
        }
        // Other links of the file see the same bits: a secret must not be left readable by them.
        if (regular && options.owner_only && (info.st_mode & 077) != 0 &&
            ::fchmod(fd, info.st_mode & 07700) != 0) {
            const int saved = errno;
            ::close(fd);
            return failure(saved);
        }
        return std::unique_ptr<InPlaceFile>(
            std::make_unique<DescriptorFile>(fd, info, path, resolved));
    }

    SystemResult<std::unique_ptr<detail::NewFile>> create(const fs::path& path,
                                                          const NewFileLooks& looks) override {
        // Made for the user alone, so that nobody the old file kept out can open it before its
        // owner, group and permissions are the old file's.
        const mode_t first = looks.kind == NewFileLooks::Fresh && !looks.replaced ? 0666 : 0600;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, first);
        if (fd < 0) {
            // The folder is closed to new files; the file itself may still be open to writing.
            return system_failure(errno, errno == EACCES || errno == EPERM
                                             ? SystemFailure::Then::WriteInPlace
                                             : SystemFailure::Then::GiveUp);
        }
        auto made = std::make_unique<DescriptorNewFile>(fd);
        if (auto given = give_looks(fd, looks); !given) {
            made.reset();
            ::unlink(path.c_str());
            return Unexpected(std::move(given).error());
        }
        return std::unique_ptr<detail::NewFile>(std::move(made));
    }

    void remove(const fs::path& path) override { ::unlink(path.c_str()); }

    std::optional<FileStamp> stamp(const fs::path& path) override { return file_stamp(path); }

    Result<void, ReadFailure> read_into(const fs::path& path, ContentSink& sink) override {
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            return Unexpected(ReadFailure{error_text(errno), errno == ENOENT});
        }
        std::array<char, k_chunk_size> chunk;  // left unset: read fills what it reads
        for (;;) {
            const ssize_t got = read_some(fd.get(), chunk.data(), chunk.size());
            if (got < 0) {
                return Unexpected(ReadFailure{error_text(errno)});
            }
            if (got == 0) {
                return {};
            }
            if (auto taken =
                    sink.write(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
                !taken) {
                return Unexpected(ReadFailure{std::move(taken).error()});
            }
        }
    }

    Result<bool, std::string> same_content(const fs::path& a, const fs::path& b) override {
        const Descriptor first(::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const Descriptor second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (first.get() < 0 || second.get() < 0) {
            return Unexpected(error_text(errno));
        }
        std::array<char, k_chunk_size> left;   // left unset: filled by reads
        std::array<char, k_chunk_size> right;  // likewise
        for (;;) {
            const ssize_t got = read_some(first.get(), left.data(), left.size());
            if (got < 0) {
                return Unexpected(error_text(errno));
            }
            std::size_t matched = 0;
            while (matched < static_cast<std::size_t>(got)) {
                const ssize_t other =
                    read_some(second.get(), right.data(), static_cast<std::size_t>(got) - matched);
                if (other < 0) {
                    return Unexpected(error_text(errno));
                }
                if (other == 0 ||
                    std::string_view(left.data() + matched, static_cast<std::size_t>(other)) !=
                        std::string_view(right.data(), static_cast<std::size_t>(other))) {
                    return false;
                }
                matched += static_cast<std::size_t>(other);
            }
            if (got == 0) {
                return read_some(second.get(), right.data(), 1) == 0;
            }
        }
    }

    SystemResult<std::unique_ptr<detail::WriterWatch>> watch_writers(
        const fs::path& path) override {
        auto watch = std::make_unique<LeaseWatch>(path);
        if (const int error = watch->lease().open_error(); error != 0) {
            return system_failure(error);
        }
        return std::unique_ptr<detail::WriterWatch>(std::move(watch));
    }

    SystemResult<bool> trade_names(const fs::path& a, const fs::path& b) override {
#if defined(RENAME_EXCHANGE)
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
                return false;
            }
            return rename_failure();
        }
        return true;
#else
        (void)a;
        (void)b;
        return false;
#endif
    }

    SystemResult<std::optional<FileStamp>> move_into_place(const fs::path& temporary,
                                                           const fs::path& path, bool /*exists*/,
                                                           bool /*owner_only*/) override {
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            return rename_failure();
        }
        return std::optional<FileStamp>();
    }

    std::vector<detail::FolderEntry> list(const fs::path& folder) override {
        std::vector<detail::FolderEntry> entries;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return entries;
        }
        while (const dirent* entry = ::readdir(dir)) {  // NOLINT(concurrency-mt-unsafe): own DIR
            const fs::path path = folder / entry->d_name;
            struct stat info {};
            const bool own_private = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                                     info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
            entries.push_back({path, own_private});
        }
        ::closedir(dir);
        return entries;
    }

    std::string host_name() override {
        std::array<char, 256> name{};
        if (::gethostname(name.data(), name.size() - 1) != 0) {
            return {};
        }
        return name.data();
    }

private:
    // A rename that cannot be done here: a file mounted on its own (as /etc/hosts in a
    // container) or one whose name leads to another file system cannot be renamed over, but it
    // can be written.
    static Unexpected<SystemFailure> rename_failure() {
        return system_failure(errno, errno == EBUSY || errno == EXDEV
                                         ? SystemFailure::Then::WriteInPlace
                                         : SystemFailure::Then::GiveUp);
    }

    // Owner and group, then the permission bits, then the access list and the user's own
    // attributes (after the mode, so that the group keeps its own bits, not the list's mask).
    // Where one cannot go, the file is written in place, which keeps them all.
    static SystemResult<void> give_looks(int fd, const NewFileLooks& looks) {
        struct stat replaced {};
        if (looks.replaced) {
            struct stat fresh {};
            if (::stat(looks.replaced->c_str(), &replaced) != 0 || ::fstat(fd, &fresh) != 0) {
                return system_failure(errno);
            }
            if ((fresh.st_uid != replaced.st_uid || fresh.st_gid != replaced.st_gid) &&
                ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
                return system_failure(EPERM, SystemFailure::Then::WriteInPlace);
            }
        }
        std::optional<mode_t> bits;
        if (looks.kind == NewFileLooks::SameAs) {
            bits = replaced.st_mode & 07777;
        } else if (looks.kind == NewFileLooks::CopyOf) {
            struct stat copied {};
            if (::stat(looks.copied.c_str(), &copied) != 0) {
                return system_failure(errno);
            }
            bits = copied.st_mode & 07777;
        }
        if (bits && ::fchmod(fd, *bits) != 0) {
            return system_failure(errno);
        }
        if (looks.replaced &&
            !copy_extended_attributes(*looks.replaced, fd, looks.kind == NewFileLooks::SameAs)) {
            return system_failure(EPERM, SystemFailure::Then::WriteInPlace);
        }
        return {};
    }

    // Follows the links of `given` one by one, so that a dangling link leads to the file it
    // names.
    static Result<ReplaceTarget, ReplaceError> follow(const fs::path& given,
                                                      const ReplaceOptions& options) {
        fs::path current = given;
        for (int links = 0;; ++links) {
            struct stat info {};
            if (::lstat(current.c_str(), &info) != 0) {
                if (errno == ENOENT) {
                    return ReplaceTarget{ReplaceTarget::Create, current};
                }
                return failure(errno);
            }
            if (!S_ISLNK(info.st_mode)) {
                if (S_ISDIR(info.st_mode)) {
                    return options.regular_only
                               ? refusal(current, "is a folder, not a regular file")
                               : failure(EISDIR);
                }
                if (!S_ISREG(info.st_mode)) {
                    if (options.regular_only) {
                        return refusal(current, "is not a regular file");
                    }
                    // A device, a pipe or a terminal cannot be replaced, and holds no content
                    // that a half-done write could spoil.
                    return ReplaceTarget{ReplaceTarget::InPlace, given};
                }
                if (left_by_another_user(current, info)) {
                    return refusal(current,
                                   "belongs to another user in a shared folder; it is not "
                                   "written");
                }
                return ReplaceTarget{ReplaceTarget::Replace, current,
                                     static_cast<std::uint64_t>(info.st_nlink)};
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
                return ReplaceTarget{ReplaceTarget::InPlace, given};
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
};

}  // namespace

namespace detail {

ReplaceBackend& system_backend() {
    static PosixBackend backend;
    return backend;
}

}  // namespace detail

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stamp_of(info);
}

}  // namespace velk::platform
