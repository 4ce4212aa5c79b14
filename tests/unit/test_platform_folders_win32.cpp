/*
 * Checks on Windows that velk_cache_dir ignores a LOCALAPPDATA supplied by the lookup, and that
 * create_private_dirs can make a folder whose path is longer than MAX_PATH.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/folders.hpp"
#include "platform/win32/long_path.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

// Whoever starts the program may set LOCALAPPDATA; where the copies of the user's files go is
// the system's answer alone.
TEST(PlatformFoldersWin32, TheCacheFolderIsTheSystemsNotTheVariables) {
    const EnvLookup planted = [](std::string_view name) -> std::optional<std::string> {
        if (name == "LOCALAPPDATA") {
            return std::string("C:\\planted");
        }
        return std::nullopt;
    };
    const std::optional<fs::path> cache = velk_cache_dir(planted);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->is_absolute());
    // Nothing of the planted value may appear in the path.
    EXPECT_EQ(cache->wstring().find(L"planted"), std::wstring::npos) << cache->string();
    EXPECT_EQ(cache->filename(), "cache");
    // A lookup that finds nothing gives the same folder, so the planted variable had no effect.
    EXPECT_EQ(velk_cache_dir([](std::string_view) { return std::nullopt; }), cache);
}

TEST(PlatformFoldersWin32, PrivateFoldersAreMadePastTheOldPathLimit) {
    const test::TempDir temp;
    fs::path deep = temp.path();
    for (int i = 0; i < 3; ++i) {
        // Three components of 100 characters each, of 'a', 'b' and 'c', push the path past
        // MAX_PATH.
        deep /= std::wstring(100, static_cast<wchar_t>(L'a' + i));
    }
    ASSERT_GT(deep.native().size(), std::size_t{MAX_PATH});
    ASSERT_TRUE(create_private_dirs(deep));
    const DWORD attributes = GetFileAttributesW(win32::system_name(deep).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // The created name must exist and be a folder.
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Made once, it is found again.
    EXPECT_TRUE(create_private_dirs(deep));
}

}  // namespace
}  // namespace velk::platform
