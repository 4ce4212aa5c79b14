// Writers found in /proc: each process's fdinfo gives a descriptor's open flags and inode.

#include "platform/posix/seen_writers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velk::platform::detail {

namespace {

namespace fs = std::filesystem;

// What a descriptor's fdinfo tells of it.
struct OpenFacts {
    unsigned flags = 0;
    std::optional<ino_t> inode;  // absent from kernels before 5.14
};

std::optional<std::string_view> field(std::string_view text, std::string_view name) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            return line;
        }
        at = end + 1;
    }
    return std::nullopt;
}

template <typename Number>
std::optional<Number> number_in(std::optional<std::string_view> text, int base) {
    Number value{};
    if (!text || text->empty() ||
        std::from_chars(text->data(), text->data() + text->size(), value, base).ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

std::optional<OpenFacts> open_facts(const fs::path& fdinfo) {
    const int fd = ::open(fdinfo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The fields wanted come first; what follows (an inotify's watches, an epoll's set) may run
    // long and is not read.
    std::array<char, 512> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (got <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    const auto flags = number_in<unsigned>(field(text, "flags"), 8);
    if (!flags) {
        return std::nullopt;
    }
    return OpenFacts{*flags, number_in<ino_t>(field(text, "ino"), 10)};
}

bool writes(unsigned flags) {
    const unsigned access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

bool all_digits(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

bool process_writes(const fs::path& process, const struct stat& file) {
    std::error_code error;
    for (fs::directory_iterator it(process / "fdinfo", error), end; !error && it != end;
         it.increment(error)) {
        const std::optional<OpenFacts> facts = open_facts(it->path());
        if (!facts || !writes(facts->flags) || (facts->inode && *facts->inode != file.st_ino)) {
            continue;
        }
        // The inode alone may be another file system's; the descriptor's link leads to the
        // file itself, which gives its device too.
        struct stat held {};
        if (::stat((process / "fd" / it->path().filename()).c_str(), &held) == 0 &&
            held.st_dev == file.st_dev && held.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool seen_open_for_writing(const struct stat& file) {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        if (all_digits(it->path().filename().native()) && process_writes(it->path(), file)) {
            return true;
        }
    }
    return false;
}

}  // namespace velk::platform::detail
