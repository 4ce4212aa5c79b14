#pragma once

// A configuration folder of the test's own (support/config_home.hpp) and its config.toml.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/config_home.hpp"
#include "support/temp_dir.hpp"

namespace velk::test {

class ConfigFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!m_home.skip_reason().empty()) {
            GTEST_SKIP() << m_home.skip_reason();
        }
    }

    EnvLookup env() const { return m_home.env(); }
    std::filesystem::path dir() const { return m_home.velk_dir(); }
    std::filesystem::path file() const { return dir() / "config.toml"; }

    void write_file(std::string_view content) const {
        std::filesystem::create_directories(dir());
        std::ofstream(file(), std::ios::binary) << content;
    }
    std::string read_file() const { return test::read_file(file()); }

    ConfigHome m_home;
};

}  // namespace velk::test
