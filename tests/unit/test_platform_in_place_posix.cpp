#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "other_user_posix.hpp"
#include "platform/file_replace.hpp"
#include "platform/safety_copy.hpp"
#include "support/leftover_names.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

using test::leftover_named;
using test::run_unprivileged;
using test::this_host;

// The names in `folder`, its own entries only.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file with a second name is written in place; each case sets up where its safety copy can go.
class PlatformInPlace : public ::testing::Test {
protected:
    PlatformInPlace() {
        fs::permissions(m_dir, fs::perms(0755));
        fs::create_directories(m_folder);
        std::ofstream(m_file) << m_old;
        fs::create_hard_link(m_file, m_folder / "other-name.txt");
        fs::create_directories(m_cache);
        fs::permissions(m_cache, fs::perms(0777));
        // The writer below runs as nobody where this runs as the superuser.
        if (::geteuid() == 0) {
            ::chown(m_folder.c_str(), test::k_nobody, test::k_nobody);
            ::chown(m_file.c_str(), test::k_nobody, test::k_nobody);
        }
    }

    // Writes `content` over the file in a child process (as nobody where this runs as the
    // superuser) with the cache folder given, after `prepare`; the error text, empty when the
    // write succeeded.
    std::string write_as_child(
        const std::string& content, const std::string& cache_home,
        const std::function<void()>& prepare = [] {}) const {
        const fs::path error = m_dir / "error";
        std::ofstream(error, std::ios::trunc) << "the child did not run";
        fs::permissions(error, fs::perms(0666));
        run_unprivileged([&] {
            ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
            prepare();
            const auto written = write_file_atomically(m_file, content, false);
            std::ofstream(error, std::ios::trunc) << (written ? "" : written.error());
            return true;
        });
        return test::read_file(error);
    }

    const test::TempDir m_temp;
    const fs::path m_dir = m_temp.path();
    const fs::path m_folder = m_dir / "notes";
    const fs::path m_file = m_folder / "notes.txt";
    const fs::path m_cache = m_dir / "cache";
    const std::string m_old = std::string(32 * 1024, 'o') + "\n";
};

TEST_F(PlatformInPlace, TheCopyGoesBesideTheFileOrToTheCacheAndLeavesOnceTheFileIsWritten) {
    ASSERT_EQ(write_as_child("beside\n", m_cache.string()), "");
    EXPECT_EQ(test::read_file(m_folder / "other-name.txt"), "beside\n");
    EXPECT_EQ(names_in(m_folder), (std::vector<std::string>{"notes.txt", "other-name.txt"}));

    // A folder closed to new files sends the copy to velk's cache folder, made owner-only.
    fs::permissions(m_folder, fs::perms(0555));
    ASSERT_EQ(write_as_child("cached\n", m_cache.string()), "");
    EXPECT_EQ(test::read_file(m_folder / "other-name.txt"), "cached\n");
    EXPECT_TRUE(names_in(m_cache / "velk").empty());
    EXPECT_EQ(fs::status(m_cache / "velk").permissions(), fs::perms(0700));

    // With no place for a copy nothing is written, and the error says why.
    EXPECT_EQ(write_as_child("lost\n", "/proc/velk-none"),
              "'" + m_file.string() +
                  "' was not written: no place for its new content was found (Permission "
                  "denied)");
    EXPECT_EQ(test::read_file(m_file), "cached\n");
    fs::permissions(m_folder, fs::perms(0755));
}

TEST_F(PlatformInPlace, AFailedWritePutsTheOldBytesBackAndReportsTheError) {
    // A size limit makes the write fail part way, as a full disk would: the copy (the old
    // 32 KiB) fits under it, the new content does not.
    const auto limited = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{48 * 1024, 48 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    EXPECT_EQ(write_as_child(std::string(64 * 1024, 'n'), m_cache.string(), limited),
              "File too large");
    EXPECT_EQ(test::read_file(m_file), m_old);
    EXPECT_EQ(test::read_file(m_folder / "other-name.txt"), m_old);
    EXPECT_EQ(names_in(m_folder), (std::vector<std::string>{"notes.txt", "other-name.txt"}));
}

// A copy that a writer left whose bytes equal the file's is settled: the write ended whole, and
// the copy goes. One that differs is kept and the write refused, naming both; copies of running
// writers, of other hosts' writers, and files that only look like copies are left alone.
TEST_F(PlatformInPlace, ACopyLeftByAWriterThatIsGoneIsRemovedOnlyWhenTheFileEqualsIt) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const auto dead = static_cast<std::uint64_t>(child);
    const fs::path cache = m_cache / "velk";
    fs::create_directories(cache);
    const auto place = [&](const std::string& name, const fs::path& folder,
                           const std::string& bytes) {
        const fs::path path = folder / name;
        std::ofstream(path) << bytes;
        fs::permissions(path, fs::perms(0600));
        return path;
    };
    using detail::LeftoverPlace;
    const fs::path settled =
        place(leftover_named(m_file, detail::LeftoverKind::SafetyCopy, LeftoverPlace::Beside,
                             m_folder, dead, this_host()),
              m_folder, m_old);
    const fs::path cached = place(leftover_named(m_file, detail::LeftoverKind::SafetyCopy,
                                                 LeftoverPlace::Cache, cache, dead, this_host()),
                                  cache, m_old);
    const fs::path running = place(leftover_named(m_file, detail::LeftoverKind::SafetyCopy,
                                                  LeftoverPlace::Beside, m_folder, 1, this_host()),
                                   m_folder, "other\n");
    const fs::path elsewhere =
        place(leftover_named(m_file, detail::LeftoverKind::SafetyCopy, LeftoverPlace::Beside,
                             m_folder, dead, this_host() + "-x"),
              m_folder, "other\n");
    const fs::path old_form =
        place(".notes.txt.bak" + std::to_string(dead) + "-0a1b2c3d", m_folder, "other\n");

    ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
    auto written = write_file_atomically(m_file, "new\n", false);
    ASSERT_TRUE(written) << written.error();
    EXPECT_FALSE(fs::exists(settled));
    EXPECT_FALSE(fs::exists(cached));
    for (const fs::path& kept : {running, elsewhere, old_form}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }

    // The file holds something else than the copy now: the copy may be its only whole version.
    const fs::path interrupted =
        place(leftover_named(m_file, detail::LeftoverKind::SafetyCopy, LeftoverPlace::Beside,
                             m_folder, dead, this_host()),
              m_folder, m_old);
    EXPECT_EQ(interrupted_copies(m_file), std::vector<fs::path>{interrupted});
    written = write_file_atomically(m_file, "newer\n", false);
    ::unsetenv("XDG_CACHE_HOME");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("'" + m_file.string() + "' was not written"), std::string::npos);
    EXPECT_NE(written.error().find("'" + interrupted.string() + "'"), std::string::npos);
    EXPECT_EQ(test::read_file(m_file), "new\n");
    EXPECT_EQ(test::read_file(interrupted), m_old);
}

}  // namespace
}  // namespace velk::platform
