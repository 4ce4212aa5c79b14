#pragma once

// The one temporary-folder helper of the tests, and reading a file back whole.

#include <filesystem>
#include <string>

namespace velk::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes `content` to `relative` below the folder (creating folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative,
                                const std::string& content) const;

private:
    std::filesystem::path m_path;
};

// Every byte of the file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace velk::test
