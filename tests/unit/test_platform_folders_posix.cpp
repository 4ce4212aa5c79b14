/*
 * With a lookup that finds no variable, user_profile_dir must give the home folder that the
 * password database holds for the current user.
 */
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.hpp"

namespace velk::platform {
namespace {

TEST(PlatformFolders, WithoutHomeTheProfileComesFromThePasswordDatabase) {
    const passwd* entry = ::getpwuid(::getuid());
    // Without such an entry there is nothing to compare with.
    if (entry == nullptr || entry->pw_dir == nullptr) {
        GTEST_SKIP() << "this user has no entry in the password database";
    }
    const EnvLookup no_home = [](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
    };
    EXPECT_EQ(user_profile_dir(no_home), std::filesystem::path(entry->pw_dir));
}

}  // namespace
}  // namespace velk::platform
