#include "support/config_home.hpp"

#include "platform/environment.hpp"
#include "platform/folders.hpp"

namespace velk::test {

namespace fs = std::filesystem;

ConfigHome::ConfigHome(Variables variables) : m_variables(std::move(variables)) {
    const fs::path private_folder = m_private.path() / "app-data";
    m_variables["XDG_CONFIG_HOME"] = private_folder.string();
    const auto folder = platform::roaming_app_data_dir(env_of(m_variables));
    if (!folder) {
        m_skip_reason = "the system names no application-data folder";
        return;
    }
    m_app_data = *folder;
    if (m_app_data == private_folder) {
        return;
    }
    const auto scratch = platform::process_environment()("VELK_TEST_SCRATCH_PROFILE");
    if (scratch != "1") {
        m_skip_reason =
            "the application-data folder is the system's own and may hold a real user's files; "
            "set VELK_TEST_SCRATCH_PROFILE=1 only where the user profile is a throw-away one";
        return;
    }
    clear();
}

ConfigHome::~ConfigHome() {
    if (m_skip_reason.empty()) {
        clear();
    }
}

void ConfigHome::clear() const {
    std::error_code ignored;
    fs::remove_all(velk_dir(), ignored);
}

}  // namespace velk::test
