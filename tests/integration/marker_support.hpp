#pragma once

// What the edit and watch tests share: reading a file back, waiting for something to become
// true, and a scripted stand-in for the user's editor.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.hpp"
#include "support/eventually.hpp"

namespace velk::test {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An executable shell script in `dir` that runs `body` with the edited file as "$1".
inline std::string scripted_editor(const TempDir& dir, const std::string& body) {
    const auto path = dir.write("editor.sh", "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path.string();
}

// Replaces a file the way many editors save: a new file renamed over the old one.
inline void save_by_rename(const std::filesystem::path& path, const std::string& content) {
    const auto temporary = path.parent_path() / (".save-" + path.filename().string() + ".tmp");
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::rename(temporary, path);
}

}  // namespace velk::test
