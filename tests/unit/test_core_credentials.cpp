/*
 * Checks the credentials file end to end, in a fresh configuration folder from the ConfigFiles
 * fixture. Tests write credentials.toml directly, or through save_credentials, and read it back
 * through load_token and verify_token. A token is found only as a single string key token inside a
 * single auth table, and any malformed file gives no token at all. Saving must round-trip
 * printable UTF-8 exactly, and must refuse invalid bytes or control bytes while leaving the
 * earlier file as it was.
 */
#include "core/config/credentials.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "config_files.hpp"
#include "platform/file_replace.hpp"

namespace velk::core {
namespace {

namespace fs = std::filesystem;

// The configuration folder of the test's own, made, with no credentials file yet.
class CredentialsFile : public test::ConfigFiles {
protected:
    // The base SetUp runs first, and the folder is made only if it did not skip the test, because
    // write needs the folder to exist.
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!IsSkipped()) {
            fs::create_directories(dir());
        }
    }
    fs::path path() const { return dir() / "credentials.toml"; }
    // Owner-only, as login writes it: a token others may read is not trusted.
    void write(const std::string& content) const {
        ASSERT_TRUE(platform::write_file_atomically(path(), content, true));
    }
};

// The header that save_credentials puts before the token line, as the credentials_text check below
// shows.
const std::string k_login_file =
    "# VELK Credentials\n"
    "# Este archivo contiene tokens sensibles. No compartir.\n"
    "\n"
    "[auth]\n";

TEST_F(CredentialsFile, PathIsInTheConfigurationFolder) {
    EXPECT_EQ(credentials_path(env()), path());
}

TEST_F(CredentialsFile, MissingFileHasNoTokenAndRefusesEveryToken) {
    EXPECT_EQ(load_token(env()), std::nullopt);
    // With no file, even the empty string is refused, so an empty Authorization value never
    // matches.
    EXPECT_FALSE(verify_token("", env()));
    EXPECT_FALSE(verify_token("anything", env()));
}

TEST_F(CredentialsFile, ReadsTheTokenFromEveryFormTheFileMayTake) {
    struct Case {
        const char* what;
        std::string content;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"as login writes it", k_login_file + "token = \"s3cr\\\"et\\\\x\"\n", "s3cr\"et\\x"},
        {"literal string", "[auth]\ntoken = 'abc'\n", "abc"},
        {"multi-line string", "[auth]\ntoken = \"\"\"abc\"\"\"\n", "abc"},
        {"inline table", "auth = { token = \"abc\" }\n", "abc"},
        {"byte-order mark, comments, other tables",
         "\xEF\xBB\xBF# mine\n[other]\nx = 1\n[auth]\nuser = 'me'\ntoken = \"abc\" # here\n",
         "abc"},
        {"no auth table", "[other]\ntoken = \"abc\"\n", std::nullopt},
        {"auth without token", "[auth]\n", std::nullopt},
        {"token not a string", "[auth]\ntoken = 42\n", std::nullopt},
        {"auth not a table", "auth = \"abc\"\n", std::nullopt},
        {"two auth tables", "[auth]\ntoken = \"a\"\n[auth]\ntoken = \"b\"\n", std::nullopt},
        {"two token keys", "[auth]\ntoken = \"a\"\ntoken = \"b\"\n", std::nullopt},
        {"not TOML", "[auth\ntoken = \"abc\"\n", std::nullopt},
        {"not UTF-8", "[auth]\ntoken = \"ab\xFF\"\n", std::nullopt},
    };
    // Each case overwrites the same file, so every load sees only that case's content. Duplicate
    // tables or keys are invalid TOML and give no token, rather than the first value or the last.
    for (const Case& c : cases) {
        write(c.content);
        EXPECT_EQ(load_token(env()), c.token) << c.what;
    }
}

TEST_F(CredentialsFile, VerifyAcceptsExactlyTheStoredBytes) {
    write(k_login_file + "token = \"Tok-123\"\n");
    const std::map<std::string, bool> given = {
        {"Tok-123", true}, {"Tok-123 ", false}, {"tok-123", false},
        {"Tok-12", false}, {"Tok-1234", false}, {"", false},
    };
    // The refused inputs are a trailing space, a case change, one character too few or too many,
    // and the empty string.
    for (const auto& [token, expected] : given) {
        EXPECT_EQ(verify_token(token, env()), expected) << '"' << token << '"';
    }
    // The file is read again at every check.
    write(k_login_file + "token = \"other\"\n");
    // The old token is refused right after the rewrite, which shows that no earlier read is
    // reused.
    EXPECT_FALSE(verify_token("Tok-123", env()));
    EXPECT_TRUE(verify_token("other", env()));
}

TEST_F(CredentialsFile, EmptyStoredTokenOpensNothing) {
    write(k_login_file + "token = \"\"\n");
    // An empty stored token is loaded as present but empty, yet verify still refuses the empty
    // string.
    EXPECT_EQ(load_token(env()), "");
    EXPECT_FALSE(verify_token("", env()));
}

TEST_F(CredentialsFile, SavedTokensReadBackExactly) {
    // Removing the folder first makes the save create it.
    fs::remove_all(dir());  // the folder is created by the save
    const std::string tokens[] = {"plain-token", "q\"uote\\back\\\\slash", "tab\tinside",
                                  "  blanks  ", "ñandú-😀"};
    for (const std::string& token : tokens) {
        const auto saved = save_credentials(token, env());
        ASSERT_TRUE(saved) << saved.error();
        // On success, save returns the path it wrote as a string.
        EXPECT_EQ(*saved, path().string());
        EXPECT_EQ(load_token(env()), token);
        EXPECT_TRUE(verify_token(token, env()));
    }
    EXPECT_EQ(credentials_text("a\"b\\c\x7f"), k_login_file + "token = \"a\\\"b\\\\c\\u007F\"\n");

    const auto invalid = save_credentials("bad\xff-token", env());
    EXPECT_FALSE(invalid);
    // The refused save leaves the last good token in the file.
    EXPECT_EQ(load_token(env()), "ñandú-😀");

    // No Authorization header can carry these, so the gate could never accept them.
    const std::string controls[] = {std::string("nul\0-token", 10),
                                    "soh\x01-token",
                                    "nl\n-token",
                                    "cr\r-token",
                                    "del\x7f-token",
                                    "c1\xc2\x85-token"};
    // Each refusal carries the same message, including the C1 character encoded in two bytes.
    for (const std::string& token : controls) {
        const auto refused = save_credentials(token, env());
        ASSERT_FALSE(refused) << token;
        EXPECT_EQ(refused.error(), "el token contiene caracteres de control");
    }
    EXPECT_EQ(load_token(env()), "ñandú-😀");
}

// A difference in length alone gives false, and an embedded NUL is compared like any other byte.
TEST(ConstantTimeEquals, ComparesLengthAndEveryByte) {
    EXPECT_TRUE(constant_time_equals("", ""));
    EXPECT_TRUE(constant_time_equals(std::string_view("a\0b", 3), std::string_view("a\0b", 3)));
    EXPECT_FALSE(constant_time_equals(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    EXPECT_FALSE(constant_time_equals("abc", "ab"));
}

}  // namespace
}  // namespace velk::core
