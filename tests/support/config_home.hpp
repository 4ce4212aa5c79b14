#pragma once

// The roaming application-data folder that one test's configuration goes to.
//
// Where the system takes that folder from the environment (XDG_CONFIG_HOME), it is a fresh
// temporary folder of the test's own. Where it is the system's own folder, which no test can
// move (the known folder on Windows), a test may write there only when its runner declares the
// whole user profile a scratch one by setting VELK_TEST_SCRATCH_PROFILE=1 (scripts/test-windows
// does, in a throw-away prefix); otherwise the test must skip, so a real user's files are never
// touched.

#include <filesystem>
#include <optional>
#include <string>

#include "base/env_lookup.hpp"
#include "support/env.hpp"
#include "support/temp_dir.hpp"

namespace velk::test {

class ConfigHome {
public:
    // `variables` are the test's own; the ones that name the folder are added to them.
    explicit ConfigHome(Variables variables = {});
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    // Empty when the test may use the folder; otherwise why it must skip.
    const std::string& skip_reason() const { return m_skip_reason; }

    // The environment that points the code under test at the folder.
    EnvLookup env() const { return env_of(m_variables); }
    const Variables& variables() const { return m_variables; }
    // Sets one more variable of the test's own.
    void set(const std::string& name, std::string value) { m_variables[name] = std::move(value); }

    // The application-data folder and velk's folder in it, which starts out missing.
    const std::filesystem::path& app_data() const { return m_app_data; }
    std::filesystem::path velk_dir() const { return m_app_data / "velk"; }

private:
    void clear() const;

    TempDir m_private;
    Variables m_variables;
    std::filesystem::path m_app_data;
    std::string m_skip_reason;
};

}  // namespace velk::test
