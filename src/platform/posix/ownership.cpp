#include "platform/posix/ownership.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#if defined(__linux__)
#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error_text.hpp"

namespace velk::platform {

namespace {

constexpr unsigned k_read = 4;
constexpr unsigned k_write = 2;

// Someone who may change anything anyway, or the owner themself.
bool is_trusted_user(uid_t uid, uid_t owner) {
    return uid == owner || uid == 0 || uid == geteuid();
}

// The password database is read entry by entry through state shared by the whole process.
std::mutex& account_walk_lock() {
    static std::mutex lock;
    return lock;
}

// True when no account but `owner` belongs to group `gid`: the group lists no other member and
// no other account has it as its own group (a user-private group).
bool group_is_private(gid_t gid, uid_t owner) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    int error = 0;
    while ((error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) {
        return false;
    }
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        std::vector<char> user_buffer(4096);
        passwd user{};
        passwd* user_found = nullptr;
        int user_error = 0;
        while ((user_error = getpwnam_r(*member, &user, user_buffer.data(), user_buffer.size(),
                                        &user_found)) == ERANGE) {
            user_buffer.resize(user_buffer.size() * 2);
        }
        if (user_error != 0 || user_found == nullptr || !is_trusted_user(user.pw_uid, owner)) {
            return false;
        }
    }
    // The account database has no reentrant walk: the lock keeps its one cursor to one walk at
    // a time, which is all the thread safety these calls need.
    const std::lock_guard<std::mutex> hold(account_walk_lock());
    setpwent();  // NOLINT(concurrency-mt-unsafe)
    bool alone = true;
    while (const passwd* account = getpwent()) {  // NOLINT(concurrency-mt-unsafe)
        if (account->pw_gid == gid && !is_trusted_user(account->pw_uid, owner)) {
            alone = false;
            break;
        }
    }
    endpwent();  // NOLINT(concurrency-mt-unsafe)
    return alone;
}

struct AccessListEntry {
    unsigned tag = 0;
    unsigned perm = 0;
    std::uint32_t id = 0;
};

#if defined(__linux__)

constexpr const char* k_access_list = "system.posix_acl_access";

// The entries of an access list in the kernel's form; absent when the list holds none beyond the
// mode or cannot be read as one.
std::optional<std::vector<AccessListEntry>> parse_access_list(const std::vector<char>& bytes) {
    if (bytes.size() < sizeof(posix_acl_xattr_header)) {
        return std::nullopt;
    }
    posix_acl_xattr_header header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION) {
        return std::nullopt;
    }
    std::vector<AccessListEntry> entries;
    for (std::size_t at = sizeof header; at + sizeof(posix_acl_xattr_entry) <= bytes.size();
         at += sizeof(posix_acl_xattr_entry)) {
        posix_acl_xattr_entry raw{};
        std::memcpy(&raw, bytes.data() + at, sizeof raw);
        entries.push_back({le16toh(raw.e_tag), le16toh(raw.e_perm), le32toh(raw.e_id)});
    }
    return entries;
}

// The access list of `fd` or, when it is -1, of `path`; empty when it has none.
Result<std::vector<AccessListEntry>, std::string> read_access_list(int fd, const char* path) {
    std::vector<char> bytes(256);
    for (;;) {
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, k_access_list, bytes.data(), bytes.size())
                                    : ::getxattr(path, k_access_list, bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ERANGE) {
            bytes.resize(bytes.size() * 4);
            continue;
        }
        if (errno == ENODATA || errno == ENOTSUP) {
            return std::vector<AccessListEntry>{};
        }
        if (errno == EBADF && fd >= 0) {
            // A descriptor opened only to stand for its object answers through its name in /proc.
            const std::string proc = "/proc/self/fd/" + std::to_string(fd);
            return read_access_list(-1, proc.c_str());
        }
        return Unexpected(error_text(errno));
    }
    auto entries = parse_access_list(bytes);
    if (!entries) {
        return Unexpected(std::string("unknown access list format"));
    }
    return std::move(*entries);
}

#else

Result<std::vector<AccessListEntry>, std::string> read_access_list(int, const char*) {
    return std::vector<AccessListEntry>{};
}

#endif

// Whether someone but the owner has `want` (read or write) through the mode or the list.
bool others_may(const struct stat& info, const std::vector<AccessListEntry>& list, unsigned want,
                OthersWrite others, bool& by_list) {
    const auto mode_bits = [&](unsigned shift) { return (info.st_mode >> shift) & 7u; };
    const bool sticky_harmless =
        want == k_write && others == OthersWrite::StickyHarmless && (info.st_mode & S_ISVTX) != 0;
    bool group_may = false;
    bool other_may = !sticky_harmless && (mode_bits(0) & want) != 0;
    if (list.empty()) {
        group_may = (mode_bits(3) & want) != 0;
        return other_may || (group_may && !group_is_private(info.st_gid, info.st_uid));
    }
#if defined(__linux__)
    unsigned mask = 7;
    for (const auto& entry : list) {
        if (entry.tag == ACL_MASK) {
            mask = entry.perm;
        }
    }
    for (const auto& entry : list) {
        const bool granted = (entry.perm & mask & want) != 0;
        bool foreign = false;
        if (entry.tag == ACL_USER) {
            foreign = granted && !is_trusted_user(entry.id, info.st_uid);
        } else if (entry.tag == ACL_GROUP) {
            foreign = granted && !group_is_private(entry.id, info.st_uid);
        } else if (entry.tag == ACL_GROUP_OBJ) {
            group_may = granted && !group_is_private(info.st_gid, info.st_uid);
        }
        if (foreign) {
            by_list = true;
            return true;
        }
    }
#endif
    return other_may || group_may;
}

Result<PathAccess, std::string> judge(int fd, const char* path, const struct stat& info,
                                      OthersWrite others) {
    auto list = read_access_list(fd, path);
    if (!list) {
        return Unexpected(std::move(list).error());
    }
    PathAccess access;
    access.exists = true;
    access.foreign_owner = !is_trusted_user(info.st_uid, geteuid());
    access.writable_by_others = others_may(info, *list, k_write, others, access.by_access_list);
    access.readable_by_others = others_may(info, *list, k_read, others, access.by_access_list);
    return access;
}

}  // namespace

Result<PathAccess, std::string> access_of(int fd, const struct stat& info, OthersWrite others) {
    return judge(fd, nullptr, info, others);
}

Result<PathAccess, std::string> access_at(const char* path, const struct stat& info) {
    return judge(-1, path, info, OthersWrite::Counts);
}

}  // namespace velk::platform
