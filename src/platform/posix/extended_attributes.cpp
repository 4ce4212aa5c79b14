// Copying the extended attributes of a file onto the new file that replaces it.

#include "platform/posix/extended_attributes.hpp"

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace velk::platform {

#if defined(__linux__)

namespace {

constexpr std::string_view k_access_list = "system.posix_acl_access";

// The value of attribute `name` of `from`, or absent when it cannot be read.
bool read_attribute(const std::filesystem::path& from, const char* name, std::string& value) {
    for (;;) {
        const ssize_t size = ::lgetxattr(from.c_str(), name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::lgetxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        // The value grew between the two calls: ask its size again.
        if (errno != ERANGE) {
            return false;
        }
    }
}

// True when the new file already holds `value` under `name` (a security label the system gave
// it, an access list the folder handed down): nothing to set, and nothing to refuse.
bool already_holds(int to, const char* name, const std::string& value) {
    const ssize_t size = ::fgetxattr(to, name, nullptr, 0);
    if (size < 0 || static_cast<std::size_t>(size) != value.size()) {
        return false;
    }
    std::string current(value.size(), '\0');
    return ::fgetxattr(to, name, current.data(), current.size()) == size && current == value;
}

}  // namespace

bool copy_extended_attributes(const std::filesystem::path& from, int to, bool with_access_list) {
    std::string names;
    for (;;) {
        const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
        if (size < 0) {
            // A file system without extended attributes has none to lose.
            return errno == ENOTSUP;
        }
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        if (!with_access_list && std::string_view(name) == k_access_list) {
            continue;
        }
        if (!read_attribute(from, name, value)) {
            return false;
        }
        if (!already_holds(to, name, value) &&
            ::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

#else

// Other systems keep what they keep; nothing here tells it.
bool copy_extended_attributes(const std::filesystem::path& /*from*/, int /*to*/,
                              bool /*with_access_list*/) {
    return true;
}

#endif

}  // namespace velk::platform
