// config.toml and credentials.toml are written and read only as regular files: a link to a
// pipe or a device in their place gets no token and no setting, and holds nothing up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "api_requests.hpp"
#include "cli_support.hpp"
#include "harness.hpp"
#include "support/temp_dir.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// What a reader of the pipe would get, read without waiting.
std::string drained(int fd) {
    std::string got;
    std::array<char, 256> buffer{};
    for (ssize_t n = 0; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
}

TEST(ConfigRegularFiles, WritersRefuseALinkToAPipeOrADevice) {
    TempDir elsewhere;
    const fs::path fifo = elsewhere.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A reader is waiting, as another user's would be, so a write would not block.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const fs::path& target : {fifo, fs::path("/dev/null")}) {
        UserHome user;
        fs::create_directories(user.config_dir());
        fs::create_symlink(target, user.credentials_file());
        fs::create_symlink(target, user.config_file());
        const auto login =
            run_velk({"login", "--token", "t0ken-123"}, "http://127.0.0.1:9", user.env());
        EXPECT_EQ(login.err,
                  "Error guardando credenciales: '" + target.string() + "' is not a regular file\n")
            << target;
        EXPECT_EQ(login.out, "");
        // The config file cannot be read, so config set stops before writing.
        const auto set =
            run_velk({"config", "set", "provider", "ollama"}, "http://127.0.0.1:9", user.env());
        EXPECT_EQ(set.err, "Error: failed to read config: not a regular file\n") << target;
        EXPECT_TRUE(fs::is_symlink(user.credentials_file()));
        EXPECT_TRUE(fs::is_symlink(user.config_file()));
    }
    EXPECT_EQ(drained(reader), "");
    ::close(reader);
}

TEST(ConfigRegularFiles, TheGateReadsNoTokenFromAPipeOrADevice) {
    TempDir elsewhere;
    const fs::path fifo = elsewhere.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& target : {fifo, fs::path("/dev/zero")}) {
        ApiServer api(
            api_options("[provider]\nactive = \"velk-cloud\"\n", {{"VELK_REQUIRE_AUTH", "true"}}));
        fs::create_symlink(target, api.config_dir() / "credentials.toml");
        const auto answer = ask_api(api, "/v1/ask", question_json("ver disco"),
                                    {{"Authorization", "Bearer t0ken-123"}});
        EXPECT_EQ(answer.summary, "Unauthorized. Use 'velk login --token' to authenticate.")
            << target;
    }
}

}  // namespace
}  // namespace velk::test
