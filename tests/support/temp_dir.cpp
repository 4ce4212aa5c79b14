#include "support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <sstream>

namespace velk::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Random names, so tests running in parallel processes never share a folder.
    std::random_device seed;
    for (;;) {
        m_path = fs::temp_directory_path() / ("velk-test-" + std::to_string(seed()));
        std::error_code error;
        if (fs::create_directory(m_path, error)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

fs::path TempDir::write(const fs::path& relative, const std::string& content) const {
    const fs::path target = m_path / relative;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary | std::ios::trunc) << content;
    return target;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace velk::test
