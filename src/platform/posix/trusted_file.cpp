#include "platform/trusted_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/error_text.hpp"
#include "platform/posix/ownership.hpp"
#include "platform/stream_bytes.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

// Links followed from one file before the read gives up, as the kernel does for a path.
constexpr int k_most_links = 40;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    int m_fd;
};

struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileKey&) const = default;
};

FileKey key_of(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// Where an open folder really lies, for the text that names it; `walked` when /proc cannot say.
fs::path name_of(int fd, const fs::path& walked) {
    std::array<char, 4096> target{};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t got = ::readlink(proc.c_str(), target.data(), target.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= target.size() || target[0] != '/') {
        return walked;
    }
    return fs::path(std::string(target.data(), static_cast<std::size_t>(got)));
}

// Why a folder on the way, from the one open as `folder_fd` up to `home` or the root, is not
// the user's own; the folders above are opened from the one below (".."), so the way judged is
// the way the open folder really lies, whatever its name led through.
std::optional<Distrust> distrust_of_way(int folder_fd, const fs::path& folder,
                                        const std::optional<FileKey>& home) {
    Descriptor above;
    int fd = folder_fd;
    fs::path walked = folder;
    TrustedPlace place = TrustedPlace::Folder;
    std::optional<FileKey> below;
    for (;;) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return Distrust{name_of(fd, walked), place, {}, error_text(errno)};
        }
        if (below && key_of(info) == *below) {
            return std::nullopt;  // the root is its own parent
        }
        const OthersWrite others =
            place == TrustedPlace::Folder ? OthersWrite::Counts : OthersWrite::StickyHarmless;
        if (auto access = access_of(fd, info, others);
            !access || access->foreign_owner || access->writable_by_others) {
            return distrust_of(name_of(fd, walked), place, std::move(access), false);
        }
        if (home && key_of(info) == *home) {
            return std::nullopt;
        }
        Descriptor parent(::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent) {
            return Distrust{name_of(fd, walked), place, {}, error_text(errno)};
        }
        above = std::move(parent);
        fd = above.get();
        below = key_of(info);
        walked = walked.parent_path();
        place = TrustedPlace::Above;
    }
}

TrustedReadFailure unreadable(std::string text) {
    return {std::nullopt, std::move(text), false};
}

TrustedReadFailure untrusted(Distrust distrust) {
    return {std::move(distrust), {}, false};
}

// The path as a shell reads it back.
std::string shell_word(const fs::path& path) {
    std::string text = path.string();
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._+-,:@%=").find(c) != std::string_view::npos;
    });
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

Result<std::optional<std::string>, TrustedReadFailure> read_trusted_file(
    const fs::path& folder, const fs::path& name, bool secret,
    const std::optional<fs::path>& home) {
    std::optional<FileKey> home_key;
    if (struct stat info{}; home && ::stat(home->c_str(), &info) == 0) {
        home_key = key_of(info);
    }
    fs::path dir = folder;
    fs::path file = name;
    for (int links = 0; links <= k_most_links; ++links) {
        // The folder's own name may lead through links: what is judged is where it really lies.
        Descriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir_fd) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return std::nullopt;
            }
            return Unexpected(unreadable(error_text(errno)));
        }
        const fs::path path = dir / file;
        // Without waiting for a writer: a pipe in its place never holds the read up.
        Descriptor file_fd(::openat(dir_fd.get(), file.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file_fd) {
            if (errno == ENOENT) {
                return std::nullopt;
            }
            if (errno != ELOOP) {
                return Unexpected(unreadable(error_text(errno)));
            }
            // A link in a folder that is the user's own is theirs too: its target is judged
            // where it lies.
            if (auto distrust = distrust_of_way(dir_fd.get(), dir, home_key)) {
                return Unexpected(untrusted(std::move(*distrust)));
            }
            std::array<char, 4096> target{};
            const ssize_t got =
                ::readlinkat(dir_fd.get(), file.c_str(), target.data(), target.size());
            if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) {
                return Unexpected(unreadable(error_text(errno)));
            }
            const fs::path next = dir / std::string(target.data(), static_cast<std::size_t>(got));
            dir = next.parent_path();
            file = next.filename();
            continue;
        }
        // What is not there holds nothing of anyone's: only a file that is there is judged.
        if (auto distrust = distrust_of_way(dir_fd.get(), dir, home_key)) {
            return Unexpected(untrusted(std::move(*distrust)));
        }
        struct stat info {};
        if (::fstat(file_fd.get(), &info) != 0) {
            return Unexpected(unreadable(error_text(errno)));
        }
        if (!S_ISREG(info.st_mode)) {
            return Unexpected(TrustedReadFailure{
                std::nullopt, S_ISDIR(info.st_mode) ? error_text(EISDIR) : "not a regular file",
                true});
        }
        if (auto distrust =
                distrust_of(path, TrustedPlace::File,
                            access_of(file_fd.get(), info, OthersWrite::Counts), secret)) {
            return Unexpected(untrusted(std::move(*distrust)));
        }
        std::FILE* stream = ::fdopen(file_fd.get(), "rb");
        if (stream == nullptr) {
            return Unexpected(unreadable(error_text(errno)));
        }
        file_fd.release();
        auto bytes = read_stream_bytes(stream);
        std::fclose(stream);
        if (!bytes) {
            return Unexpected(unreadable(std::move(bytes).error()));
        }
        return std::optional<std::string>(std::move(bytes).value());
    }
    errno = ELOOP;
    return Unexpected(unreadable(error_text(errno)));
}

std::string privacy_fix(const fs::path& path, TrustedPlace place, const PathAccess& access) {
    const std::string word = shell_word(path);
    // A folder above keeps what others may read and pass through; only their writing ends.
    const std::string_view mode = place == TrustedPlace::File     ? "600"
                                  : place == TrustedPlace::Folder ? "700"
                                                                  : "go-w";
    std::string fix = "chmod " + std::string(mode) + " " + word;
    if (access.by_access_list) {
        fix = "setfacl -b " + word + " && " + fix;
    }
    if (access.foreign_owner) {
        fix = "sudo chown \"$(id -un)\" " + word + " && " + fix;
    }
    return fix;
}

}  // namespace velk::platform
