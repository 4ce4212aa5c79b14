/*
 * Finds an executable by name as a shell does: a name with a slash is checked as given, otherwise
 * each PATH entry is tried in order.
 */
#include "platform/program_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace velk::platform {

namespace fs = std::filesystem;

std::optional<fs::path> find_in_path(std::string_view name, const EnvLookup& env) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        return access(std::string(name).c_str(), X_OK) == 0 ? std::optional(fs::path(name))
                                                            : std::nullopt;
    }
    const std::string path = env("PATH").value_or("");
    std::size_t start = 0;
    // The <= lets a trailing colon or an empty PATH give one last empty entry, read as the current
    // folder: "a:" tries "a" and then ".".
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string dir = path.substr(start, end - start);
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        struct stat info {};
        // A folder with the program's name is skipped: the match must be a regular file the user
        // may run.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace velk::platform
