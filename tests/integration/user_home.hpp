#pragma once

// A throwaway user for the client's tests: a home folder and a configuration folder of its own,
// and the environment that points velk at them.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.hpp"

namespace velk::test {

class UserHome {
public:
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path config_dir() const { return m_dir.path() / "config" / "velk"; }
    std::filesystem::path config_file() const { return config_dir() / "config.toml"; }
    std::filesystem::path credentials_file() const { return config_dir() / "credentials.toml"; }

    // HOME and XDG_CONFIG_HOME of this user, over `extra`.
    Env env(Env extra = {}) const {
        std::filesystem::create_directories(home());
        extra["HOME"] = home().string();
        extra["XDG_CONFIG_HOME"] = (m_dir.path() / "config").string();
        return extra;
    }

    void write_config(const std::string& text) const {
        m_dir.write(std::filesystem::relative(config_file(), m_dir.path()), text);
    }

    static std::string read(const std::filesystem::path& path) { return test::read_file(path); }

    // The permission bits of a file or folder (0 when it cannot be looked at).
    static unsigned mode_of(const std::filesystem::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
    }

private:
    TempDir m_dir;
};

}  // namespace velk::test
